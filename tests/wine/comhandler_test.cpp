// makeHandler: the COM rules every WebView2 handler of the program relies on.
#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/webview2.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Sets *destroyed when the last copy that was not moved from goes away.
struct DestructionFlag {
    explicit DestructionFlag(bool* destroyed) : destroyed(destroyed) {}
    // Clearing the source pointer keeps a moved-from flag silent. The temporary lambda passed to
    // makeHandler dies at the end of that statement, and without this its destructor would set
    // *destroyed while the handler is still alive.
    DestructionFlag(DestructionFlag&& other) noexcept : destroyed(other.destroyed) { other.destroyed = nullptr; }
    // With no copy constructor, a lambda that captures the flag is move-only too, so these tests
    // compile only if makeHandler moves its callable.
    DestructionFlag(const DestructionFlag&) = delete;
    ~DestructionFlag() {
        if (destroyed) *destroyed = true;
    }
    bool* destroyed;
};

using ScriptHandler = ICoreWebView2ExecuteScriptCompletedHandler;

// The handler comes back holding one reference that the caller owns, so each test has to end with
// a matching Release.
ScriptHandler* plainHandler() {
    return makeHandler<ScriptHandler>([](HRESULT, LPCWSTR) { return S_OK; });
}

TEST(ComHandler, AnswersIUnknownWithItselfAndAReference) {
    ScriptHandler* handler = plainHandler();
    void* object = nullptr;
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, static_cast<IUnknown*>(handler));
    // One reference from makeHandler, one from QueryInterface: AddRef now gives 3.
    EXPECT_EQ(handler->AddRef(), 3u);
    EXPECT_EQ(handler->Release(), 2u);
    // Releasing through the IUnknown pointer lowers the same count: 3, then 2 through handler, 1
    // here, and 0 on the last line.
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(ComHandler, AnswersItsOwnInterface) {
    ScriptHandler* handler = plainHandler();
    void* object = nullptr;
    EXPECT_EQ(handler->QueryInterface(ScriptHandler::iid, &object), S_OK);
    EXPECT_EQ(object, handler);
    EXPECT_EQ(handler->AddRef(), 3u);
    handler->Release();
    static_cast<ScriptHandler*>(object)->Release();
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(ComHandler, IdentityIsStable) {
    ScriptHandler* handler = plainHandler();
    void* first = nullptr;
    void* second = nullptr;
    handler->QueryInterface(IID_IUnknown, &first);
    handler->QueryInterface(ScriptHandler::iid, &second);
    void* again = nullptr;
    // The cast from void* is valid because the interface derives singly from IUnknown, so both
    // pointers share one address. COM defines object identity by the IUnknown pointer, which must
    // be the same whichever interface is asked.
    static_cast<IUnknown*>(second)->QueryInterface(IID_IUnknown, &again);
    EXPECT_EQ(first, again);
    static_cast<IUnknown*>(first)->Release();
    static_cast<IUnknown*>(second)->Release();
    static_cast<IUnknown*>(again)->Release();
    // One reference from creation plus three from QueryInterface makes four. The three releases
    // above leave one, so 0 here also shows that each query added exactly one.
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(ComHandler, RefusesOtherInterfacesAndClearsTheOutPointer) {
    ScriptHandler* handler = plainHandler();
    const IID others[] = {ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid,  // same Invoke shape
                          ICoreWebView2WebMessageReceivedEventHandler::iid, ICoreWebView2::iid, IID_IDispatch,
                          IID_IClassFactory};
    for (const IID& other : others) {
        // Starting from a non-null value makes the null check below prove that QueryInterface
        // wrote to the out pointer, not just left it alone.
        void* object = &object;  // anything but null
        EXPECT_EQ(handler->QueryInterface(other, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }
    // No reference was added by the refusals.
    EXPECT_EQ(handler->AddRef(), 2u);
    handler->Release();
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(ComHandler, NullOutPointerIsEPointer) {
    ScriptHandler* handler = plainHandler();
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(handler->QueryInterface(ScriptHandler::iid, nullptr), E_POINTER);
    // 2 is the creation reference plus this AddRef, so neither failed query took a reference.
    EXPECT_EQ(handler->AddRef(), 2u);
    handler->Release();
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(ComHandler, CountsReferencesAndDiesExactlyAtZero) {
    bool destroyed = false;
    auto* handler = makeHandler<ScriptHandler>([flag = DestructionFlag(&destroyed)](HRESULT, LPCWSTR) { return S_OK; });
    EXPECT_FALSE(destroyed) << "the lambda given to makeHandler must live in the handler";
    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->AddRef(), 3u);
    EXPECT_EQ(handler->Release(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(handler->Release(), 0u);
    // The flag lives on the test's stack, so it can still be read after the handler that pointed
    // to it is gone.
    EXPECT_TRUE(destroyed);
}

TEST(ComHandler, ReferencesFromManyThreads) {
    bool destroyed = false;
    auto* handler = makeHandler<ScriptHandler>([flag = DestructionFlag(&destroyed)](HRESULT, LPCWSTR) { return S_OK; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([handler] {
            // Each thread adds before it releases, and the test keeps its own reference
            // throughout, so the count stays between 1 and 5 and must never reach zero here. A
            // non-atomic count could lose updates and end up wrong or destroy the handler early.
            for (int i = 0; i < 20000; ++i) {
                handler->AddRef();
                handler->Release();
            }
        });
    // All threads must finish first: destroyed is a plain bool, and the exact count of 2 below
    // holds only once no thread is still changing it.
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(handler->AddRef(), 2u);
    handler->Release();
    EXPECT_EQ(handler->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(ComHandler, InvokeForwardsArgumentsAndResult) {
    HRESULT seenCode = S_OK;
    std::wstring seenText;
    auto* handler = makeHandler<ScriptHandler>([&](HRESULT errorCode, LPCWSTR result) {
        seenCode = errorCode;
        // Building a std::wstring from a null pointer is undefined, so null is mapped to a marker
        // text that the second Invoke checks for.
        seenText = result ? result : L"(null)";
        // A success code other than S_OK shows that the lambda's result is returned unchanged, not
        // reduced to success or failure.
        return static_cast<HRESULT>(0x00012345);
    });
    EXPECT_EQ(handler->Invoke(static_cast<HRESULT>(0x80004004), L"{\"a\":1}"), static_cast<HRESULT>(0x00012345));
    EXPECT_EQ(seenCode, static_cast<HRESULT>(0x80004004));
    EXPECT_EQ(seenText, L"{\"a\":1}");
    handler->Invoke(S_OK, nullptr);
    EXPECT_EQ(seenText, L"(null)");
    handler->Release();
}

TEST(ComHandler, InvokeForwardsInterfacePointers) {
    // These made-up addresses are only compared, never dereferenced. A handler that called AddRef
    // or any other method on its arguments would crash here.
    auto* sender = reinterpret_cast<ICoreWebView2*>(0x1000);
    auto* args = reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(0x2000);
    ICoreWebView2* seenSender = nullptr;
    ICoreWebView2WebMessageReceivedEventArgs* seenArgs = nullptr;
    auto* handler = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [&](ICoreWebView2* from, ICoreWebView2WebMessageReceivedEventArgs* with) {
            seenSender = from;
            seenArgs = with;
            return E_FAIL;
        });
    EXPECT_EQ(handler->Invoke(sender, args), E_FAIL);
    EXPECT_EQ(seenSender, sender);
    EXPECT_EQ(seenArgs, args);
    handler->Release();
}

TEST(ComHandler, InvokeThroughTheRawSlot) {
    // How the runtime calls it: slot 3 of the vtable, the object as first argument.
    HRESULT seen = S_OK;
    ICoreWebView2Environment* seenEnvironment = nullptr;
    auto* handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT errorCode, ICoreWebView2Environment* environment) {
            seen = errorCode;
            seenEnvironment = environment;
            return S_OK;
        });
    using InvokeSlot = HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*);
    void* object = handler;
    // An object's first word points to its vtable, where QueryInterface, AddRef and Release take
    // slots 0 to 2, so the interface's first own method is in slot 3.
    auto invoke = reinterpret_cast<InvokeSlot>((*static_cast<void***>(object))[3]);
    auto* environment = reinterpret_cast<void*>(0x3000);
    EXPECT_EQ(invoke(object, static_cast<HRESULT>(0x80070002), environment), S_OK);
    EXPECT_EQ(seen, static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(seenEnvironment, environment);
    handler->Release();
}

TEST(ComHandler, KeepsMoveOnlyState) {
    auto owned = std::make_unique<int>(7);
    int seen = 0;
    // The unique_ptr makes this lambda move-only, so it could not be stored in a std::function,
    // which needs a copyable callable.
    auto* handler = makeHandler<ScriptHandler>([value = std::move(owned), &seen](HRESULT, LPCWSTR) {
        seen = *value;
        return S_OK;
    });
    handler->Invoke(S_OK, L"null");
    // A second call shows that the captured state survives an Invoke and stays in the handler
    // until the last Release.
    handler->Invoke(S_OK, L"null");
    EXPECT_EQ(seen, 7);
    handler->Release();
}

}  // namespace
