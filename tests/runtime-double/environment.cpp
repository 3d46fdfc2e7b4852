// The two entry points and the environment object.
#include "runtime.h"

namespace webview2double {
namespace {

using EnvironmentCompletedHandler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using ControllerCompletedHandler = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// The object starts out pending and becomes ready or failed when complete() runs, which
// createEnvironment queues as a task. Its interface methods open with a Call on `tracked`, and
// that Call decides from thread, teardown and state whether the method may go on. A method must
// therefore return call.refused() before it does any work when allowed() is false.
class Environment final : public Object<ICoreWebView2Environment> {
public:
    explicit Environment(std::shared_ptr<const Scenario> scenario)
        : Object("Environment"), scenario(std::move(scenario)), process(std::make_shared<BrowserProcess>()) {
        // Until complete() changes this state, Call answers a method on this object with
        // E_UNEXPECTED and a fault.
        tracked.state = Tracked::State::pending;
        // Call reads `exited` through this shared pointer. The same process object goes to
        // createController, so the environment and what is created from it see one browser process
        // end together.
        tracked.process = process;
    }

    // Delivers the creation result to the host's handler, from the host's message pumping.
    void complete(Held<EnvironmentCompletedHandler> handler) {
        // Only a failing code takes this branch. A success code in the scenario falls through, and
        // the handler then gets S_OK and the object.
        if (scenario->environment && FAILED(*scenario->environment)) {
            tracked.state = Tracked::State::failed;
            Line("EnvironmentCompleted")
                .hex("hr", static_cast<std::uint32_t>(*scenario->environment))
                .raw("result", "null")
                .write();
            handler->Invoke(*scenario->environment, nullptr);
            return;
        }
        // The state must change before Invoke, because a host usually asks for its controller from
        // inside the handler and Call would refuse that as too early.
        tracked.state = Tracked::State::ready;
        Line("EnvironmentCompleted").hex("hr", S_OK).raw("result", tracked.type).write();
        // The handler gets the pointer without a reference of its own. While `lent` is above zero,
        // Call accepts uses without one; after Invoke, a host that did not call AddRef is faulted
        // on its next use.
        ++tracked.lent;
        handler->Invoke(S_OK, this);
        --tracked.lent;
    }

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parentWindow,
                                                           ControllerCompletedHandler* handler) override {
        Call call(tracked, "CreateCoreWebView2Controller");
        call.line().raw("parent", windowText(parentWindow)).raw("handler", handler ? "set" : "null");
        if (!call.allowed()) return call.refused();
        if (!handler) {
            call.fault("null completion handler");
            return call.done(E_INVALIDARG);
        }
        // This calls back into the host's QueryInterface before the method returns, so it has to
        // come after the null check.
        probeHandler(call.name(), handler, &ControllerCompletedHandler::iid);
        if (!parentWindow) {
            call.fault("null parent window");
            return call.done(E_INVALIDARG);
        }
        // A handle that is no longer a window gives 0x80070578 without a fault, whereas a null
        // parent is journalled as a broken rule.
        if (!IsWindow(parentWindow)) return call.done(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
        // The wrong thread is journalled as a fault, but creation still goes ahead.
        if (GetWindowThreadProcessId(parentWindow, nullptr) != GetCurrentThreadId())
            call.fault("parent window belongs to another thread");
        // This call's own journal line is written by done(), so anything journalled inside
        // createController gets a lower sequence number.
        createController(scenario, process, parentWindow, handler);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        Call call(tracked, "CreateWebResourceResponse");
        call.line().number("statusCode", statusCode).text("reasonPhrase", reasonPhrase).text("headers", headers);
        if (!call.allowed()) return call.refused();
        // COM expects out-parameters to be null when a call fails, so the pointer is cleared
        // before E_NOTIMPL goes back. A null `response` is tolerated without a fault.
        if (response) *response = nullptr;
        return call.done(E_NOTIMPL);
    }

    // The string comes from CoTaskMemAlloc and belongs to the caller, who frees it with
    // CoTaskMemFree.
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) override {
        Call call(tracked, "get_BrowserVersionString");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, versionInfo)) return call.done(E_POINTER);
        *versionInfo = taskString(L"140.0.3415.0");
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, EventRegistrationToken* token) override {
        Call call(tracked, "add_NewBrowserVersionAvailable");
        // With no IID given, probeHandler skips the check of the handler's own interface and tests
        // just IUnknown and an unknown IID.
        return newBrowserVersion.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }

    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
        Call call(tracked, "remove_NewBrowserVersionAvailable");
        return newBrowserVersion.remove(call, token);
    }

private:
    std::shared_ptr<const Scenario> scenario;
    std::shared_ptr<BrowserProcess> process;
    EventHandlers newBrowserVersion;
};

// What the thread's COM apartment allows: S_OK for a single-threaded apartment, otherwise
// the code the runtime documents.
HRESULT apartmentResult() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    HRESULT result = CoGetApartmentType(&type, &qualifier);
    if (result == CO_E_NOTINITIALIZED) return CO_E_NOTINITIALIZED;
    if (FAILED(result)) return result;
    // The process's main single-threaded apartment is reported as a type of its own, so both
    // values have to be accepted.
    if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return S_OK;
    // A thread that never initialized COM is reported as an implicit MTA member once another
    // thread has created the MTA. It is answered like an uninitialized thread, not like one that
    // chose the MTA.
    if (type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) return CO_E_NOTINITIALIZED;
    return RPC_E_CHANGED_MODE;
}

// Gives the path of this DLL and not of the program, since module() is the handle DllMain stored.
// The buffer holds 520 characters, and a longer path is cut; on failure the zeroed buffer yields
// an empty text.
std::wstring modulePath() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(module(), path, MAX_PATH * 2);
    return path;
}

// Journals what the caller's options object answers. A runtime's own entry point is always
// given options, with a target version (the loader fills them in); the loader's entry point
// may be given none.
void describeOptions(Call& call, IUnknown* options, bool fromLoader) {
    if (!options) {
        call.line().raw("options", "null");
        if (fromLoader) call.fault("null environment options");
        return;
    }
    ICoreWebView2EnvironmentOptions* typed = nullptr;
    // A successful query hands over a reference, which the Release at the end of the function
    // gives back.
    HRESULT result = options->QueryInterface(ICoreWebView2EnvironmentOptions::iid, reinterpret_cast<void**>(&typed));
    if (FAILED(result) || !typed) {
        call.line().raw("options", "unusable");
        call.fault("the options object does not answer ICoreWebView2EnvironmentOptions");
        return;
    }
    call.line().raw("options", "set");
    // Reads one string option, journals it and tells whether the getter gave a string. An empty
    // string counts as present; only a null pointer does not. A failing getter adds a
    // `<key>Result` field and a fault, but the remaining options are still read.
    auto read = [&](const char* key, HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
        LPWSTR value = nullptr;
        HRESULT got = (typed->*getter)(&value);
        if (FAILED(got)) {
            call.line().hex(std::string(key) + "Result", static_cast<std::uint32_t>(got));
            call.fault(std::string("the options' getter for ") + key + " failed");
        }
        call.line().text(key, value);
        bool present = value != nullptr;
        // The getter's string belongs to the caller. CoTaskMemFree accepts null, so an absent
        // value needs no check.
        CoTaskMemFree(value);
        return present;
    };
    // read() has to stay the first operand: it also journals the value, and with `fromLoader`
    // tested first the field would be missing whenever that is false.
    if (!read("targetCompatibleBrowserVersion", &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion) &&
        fromLoader)
        call.fault("the options give no target compatible browser version");
    read("additionalBrowserArguments", &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
    read("language", &ICoreWebView2EnvironmentOptions::get_Language);
    typed->Release();
}

// The checks both entry points make first: the caller's thread. False with `result` set when
// the call is refused.
bool admit(Call& call, HRESULT& result) {
    call.line().text("module", modulePath());
    if (!call.allowed()) {
        result = call.refused();
        return false;
    }
    HRESULT apartment = apartmentResult();
    if (apartment != S_OK) {
        call.fault("the calling thread is not a single-threaded COM apartment");
        result = call.done(apartment);
        return false;
    }
    // Zero means that no call has been admitted yet, so the first caller may come from any
    // single-threaded apartment.
    if (uiThread() != 0 && uiThread() != GetCurrentThreadId()) {
        call.fault("called from a thread other than the one that created the environment");
        result = call.done(RPC_E_WRONG_THREAD);
        return false;
    }
    // The thread is fixed here, before the handler is checked, so even a call later refused for a
    // null handler settles it. This call's own line is written afterwards and is therefore tagged
    // "ui".
    setUiThread(GetCurrentThreadId());
    return true;
}

// The rest both entry points share, once their own arguments are on the journal line.
HRESULT createEnvironment(Call& call, EnvironmentCompletedHandler* handler) {
    call.line().raw("handler", handler ? "set" : "null");
    if (!handler) {
        call.fault("null completion handler");
        return call.done(E_INVALIDARG);
    }
    probeHandler(call.name(), handler, &EnvironmentCompletedHandler::iid);
    // Repeated calls are harmless, because just the first one registers the exit handler.
    watchProcessExit();

    // A new journal starts a new run of the double, also within one process.
    static std::wstring runJournal;
    std::wstring journal = environmentVariable(L"MIRVANE_DOUBLE_JOURNAL");
    // Creations under one journal path pass consecutive numbers to loadScenario. When the variable
    // names another journal, the counts start again, so a test can run several scenarios in one
    // process.
    if (journal != runJournal) {
        runJournal = journal;
        runCounts() = {};
    }
    auto scenario = std::make_shared<const Scenario>(loadScenario(runCounts().environments++));
    call.line().text("scenario", scenario->text);
    for (const std::string& error : scenario->errors) call.fault("scenario: " + error);
    // A scenario can fail creation in two ways. `create` makes this call itself return the code
    // and the handler is not invoked; a failing `environment` code lets the call succeed and
    // reaches the handler later through complete().
    if (scenario->create.value_or(S_OK) != S_OK) return call.done(*scenario->create);

    auto* environment = new Environment(scenario);
    // The host is closed before the completion is queued, so this happens while the environment is
    // still pending.
    if (scenario->close == CloseMoment::environment) closeHost(findHostWindow(), "environment");
    Held<EnvironmentCompletedHandler> held(handler);
    // Even with no delay the completion goes through the message queue, so the handler is not
    // invoked inside this call. A host that stops pumping messages on this thread does not get it.
    postTask([environment, held] { environment->complete(held); }, scenario->delay);
    return call.done(S_OK);
}

}  // namespace
}  // namespace webview2double

using namespace webview2double;

// WebView2Loader.dll's entry point.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    Call call("CreateCoreWebView2EnvironmentWithOptions");
    call.line().text("browserExecutableFolder", browserExecutableFolder).text("userDataFolder", userDataFolder);
    // admit() sets this only when it returns false.
    HRESULT result;
    if (!admit(call, result)) return result;
    // False means that null options, or options without a target version, are no fault at this
    // entry point.
    describeOptions(call, environmentOptions, false);
    return createEnvironment(call, environmentCreatedHandler);
}

// An installed runtime's own entry point (EmbeddedBrowserWebView.dll), which loaders call.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    Call call("CreateWebViewEnvironmentWithOptionsInternal");
    call.line()
        .flag("checkRunningInstance", checkRunningInstance)
        .number("runtimeType", runtimeType)
        .text("userDataFolder", userDataFolder);
    HRESULT result;
    if (!admit(call, result)) return result;
    describeOptions(call, environmentOptions, true);
    return createEnvironment(call, environmentCreatedHandler);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The handle must be stored at load, since modulePath() and the task window's class both
        // use it later.
        setModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // `reserved` is non-null when the process is ending and null when FreeLibrary unloads the
        // DLL.
        startTearDown(reserved ? "ProcessDetach" : "Unload");
    }
    return TRUE;
}
