/*
 * Supplies what the double's objects share: call checking, deferred work, event registration and
 * teardown. A Call judges thread, teardown and object state when it is constructed, collects the
 * journal line, and done() writes it. Work given to postTask runs from a message-only window, so
 * it depends on the host pumping messages. The task map and the pending delivery have no lock and
 * rely on a single thread, while teardown state is atomic or locked. Once startTearDown has run,
 * new calls are refused and queued tasks are dropped.
 */
#include "runtime.h"
#include "testrequests.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <utility>

namespace webview2double {

// ---- module and teardown ------------------------------------------------------------------

namespace {

HINSTANCE theModule = nullptr;
std::atomic<bool> ending{false};
SRWLOCK teardownLock = SRWLOCK_INIT;
std::set<std::string> teardownEvents;  // guarded by teardownLock

int __cdecl onProcessExit() {
    startTearDown("ProcessExit");
    return 0;
}

}  // namespace

HINSTANCE module() { return theModule; }
void setModule(HINSTANCE instance) { theModule = instance; }
bool tearingDown() { return ending.load(); }

void startTearDown(const char* event) {
    AcquireSRWLockExclusive(&teardownLock);
    // insert() reports true only for a new name, so each event gets one line however often it is
    // announced. "ProcessExit" and a later "ProcessDetach" are separate names and both appear.
    bool first = teardownEvents.insert(event).second;
    ReleaseSRWLockExclusive(&teardownLock);
    // Written after the lock is released, so the teardown lock is not held while the journal's
    // lock is taken.
    if (first) Line(event).write();
    ending.store(true);
}

void watchProcessExit() {
    // exit() runs the process's exit table last-in first-out. Registered in the C runtime's
    // table (not this DLL's own), this runs before any exit handler the program registered
    // earlier, such as the destructors of its static objects.
    static std::atomic<bool> done{false};
    // exchange() returns the previous value, so one caller goes on even if several arrive
    // together. A failed registration is not tried again.
    if (done.exchange(true)) return;
    // The handler must outlive any FreeLibrary: the DLL stays until the process ends.
    HMODULE pinned = nullptr;
    // FROM_ADDRESS makes the name parameter an address inside the wanted module, so the DLL finds
    // itself whatever its file is called.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&onProcessExit), &pinned);
    using OnExit = int(__cdecl*)();
    using RegisterOnExit = OnExit(__cdecl*)(OnExit);
    // This finds the C runtime only if it is already loaded. Without it no "ProcessExit" is
    // announced, and teardown starts with the detach in DllMain.
    HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (!runtime) return;
    auto registerOnExit = reinterpret_cast<RegisterOnExit>(reinterpret_cast<void*>(GetProcAddress(runtime, "_onexit")));
    if (registerOnExit) registerOnExit(&onProcessExit);
}

// ---- deferred work ------------------------------------------------------------------------

namespace {

constexpr UINT runTaskMessage = WM_APP + 0x2F1;
HWND taskWindow = nullptr;
// One id serves as map key, as message parameter and as timer id, which is how runTask finds the
// work in both cases.
std::map<UINT_PTR, Task> tasks;
UINT_PTR nextTask = 1;
Task pendingDelivery;

void runTask(UINT_PTR id) {
    auto found = tasks.find(id);
    if (found == tasks.end()) return;  // cancelled
    // The task is taken out of the map before it runs, because it may post or cancel tasks, or
    // pump messages that do. It also cannot run twice this way.
    Task task = std::move(found->second);
    tasks.erase(found);
    if (tearingDown()) return;
    task();
}

void answerTestRequest(WPARAM request) {
    if (tearingDown()) return;
    switch (request) {
    case deliverNextMessage: {
        Line("TestRequest").raw("request", "deliver").write();
        // Cleared before the call, so that a new delivery registered while this one runs is not
        // lost.
        Task deliver = std::exchange(pendingDelivery, nullptr);
        if (deliver)
            deliver();
        else
            fault("TestRequest", "no page message is waiting to be sent");
        return;
    }
    case openMessageBox: {
        // Modal, with its own message loop, as any box or dialog on the UI thread.
        HWND owner = findHostWindow();
        Line("MessageBox").raw("at", "open").raw("owner", windowText(owner)).write();
        // MessageBoxW returns when the box is closed. Its loop dispatches this thread's messages
        // meanwhile, so tasks still run and their lines can stand between "open" and "closed".
        int result = MessageBoxW(owner, L"A message box of the runtime double", L"Runtime double", MB_OK);
        Line("MessageBox").raw("at", "closed").number("result", result).write();
        return;
    }
    default: fault("TestRequest", "unknown request " + std::to_string(request));
    }
}

LRESULT CALLBACK taskWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == testRequestMessage) {
        answerTestRequest(wParam);
        return 0;
    }
    if (message == runTaskMessage) {
        runTask(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    if (message == WM_TIMER) {
        // A window timer repeats until it is killed. A WM_TIMER already queued can still arrive
        // afterwards, and runTask then finds no task and returns.
        KillTimer(window, wParam);
        runTask(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ensureTaskWindow() {
    // The window belongs to the thread that first posts a task, and that thread has to pump its
    // messages. It is created again if it has been destroyed.
    if (taskWindow && IsWindow(taskWindow)) return taskWindow;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = taskWindowProcedure;
    windowClass.hInstance = module();
    windowClass.lpszClassName = doubleWindowClass;
    // The result is ignored, because registering fails when the window is created a second time,
    // yet the class is still there to use.
    RegisterClassExW(&windowClass);
    taskWindow = CreateWindowExW(0, doubleWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module(), nullptr);
    if (!taskWindow)
        fault("postTask", "cannot create the message-only window: error " + std::to_string(GetLastError()));
    return taskWindow;
}

}  // namespace

UINT_PTR postTask(Task task, DWORD delayMilliseconds) {
    HWND window = ensureTaskWindow();
    UINT_PTR id = nextTask++;
    // Stored before the timer or message is set up, since runTask treats an id without an entry as
    // cancelled.
    tasks.emplace(id, std::move(task));
    if (delayMilliseconds > 0)
        SetTimer(window, id, delayMilliseconds, nullptr);
    else
        PostMessageW(window, runTaskMessage, id, 0);
    return id;
}

void cancelTask(UINT_PTR id) {
    // An unknown id, or one whose task has already run, does nothing. For a task without delay the
    // posted message stays in the queue, and runTask ignores it because the entry is gone.
    if (tasks.erase(id) && taskWindow) KillTimer(taskWindow, id);
}

// Holds one delivery; a newer one replaces a delivery that was not requested yet.
void onDeliverRequest(Task deliver) { pendingDelivery = std::move(deliver); }

RunCounts& runCounts() {
    static RunCounts counts;
    return counts;
}

// ---- calls --------------------------------------------------------------------------------

Call::Call(Tracked& object, const char* method, References references)
    : callName(std::string(object.type) + "." + method), journalLine(callName) {
    DWORD thread = GetCurrentThreadId();
    // The thread is checked first, and each refusal returns at once, so a call gets one reason and
    // the object's state is not read from a foreign thread.
    if (uiThread() != 0 && thread != uiThread()) {
        fault("called from a thread other than the one that created the environment");
        ok = false;
        refusal = RPC_E_WRONG_THREAD;
        return;
    }
    if (tearingDown()) {
        fault("called while the process is ending");
        ok = false;
        refusal = E_UNEXPECTED;
        return;
    }
    switch (object.state) {
    case Tracked::State::pending:
        fault("used before its creation completed");
        ok = false;
        refusal = E_UNEXPECTED;
        return;
    case Tracked::State::failed:
        fault("used although its creation failed");
        ok = false;
        refusal = E_UNEXPECTED;
        return;
    case Tracked::State::closed:
        fault("used after Close");
        ok = false;
        // This is 0x8007139F, the same code as for an exited browser process below; the fault line
        // tells the two apart.
        refusal = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        return;
    case Tracked::State::ready: break;
    }
    std::string_view name(method);
    // A dead browser process is not the host's mistake, so the line gets process=exited and no
    // fault is written. The IUnknown methods are let through because a host must still be able to
    // release its pointers.
    bool unknownsMethod = name == "QueryInterface" || name == "AddRef" || name == "Release";
    if (object.process && object.process->exited && !unknownsMethod) {
        journalLine.raw("process", "exited");
        ok = false;
        refusal = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        return;
    }
    // Journalled as a fault, but the call stays allowed. A pointer lent to a running handler
    // counts as held.
    if (references == References::needed && object.references <= 0 && object.lent <= 0)
        fault("used without holding a reference");
}

// For plain functions, which have no object state to check. The thread is not checked here; the
// entry points do that in admit().
Call::Call(const char* function) : callName(function), journalLine(callName) {
    if (tearingDown()) {
        fault("called while the process is ending");
        ok = false;
        refusal = E_UNEXPECTED;
    }
}

HRESULT Call::done(HRESULT result) {
    // The line is written when the call finishes, so calls that handlers make in the meantime
    // appear before it.
    journalLine.hex("hr", static_cast<std::uint32_t>(result)).write();
    return result;
}

void Call::done() { journalLine.write(); }

// ---- handlers -----------------------------------------------------------------------------

void probeHandler(const std::string& call, IUnknown* handler, const IID* own) {
    if (!handler) return;

    // Asks for an interface the handler must support. Anything but S_OK with a non-null pointer is
    // a fault, and a reference gained on success is released again.
    auto expectAnswer = [&](REFIID iid, const char* what) {
        void* object = nullptr;
        HRESULT result = handler->QueryInterface(iid, &object);
        if (result != S_OK || !object) {
            char text[160];
            std::snprintf(text, sizeof text, "handler's QueryInterface(%s) gave %08lx instead of S_OK", what,
                          static_cast<unsigned long>(result));
            fault(call, text);
        }
        if (SUCCEEDED(result) && object) static_cast<IUnknown*>(object)->Release();
    };
    expectAnswer(IID_IUnknown, "IUnknown");
    if (own) expectAnswer(*own, "its own IID");

    // A freshly made GUID is one the handler cannot know, so E_NOINTERFACE is the right answer.
    // The fixed value serves if none can be generated.
    GUID other;
    if (FAILED(CoCreateGuid(&other)))
        other = {0x6d1f0a33, 0x5c7e, 0x4b1a, {0x9d, 0x2e, 0x01, 0x77, 0x3b, 0xc4, 0x5e, 0x90}};
    // The out-pointer starts non-null to tell "left untouched" from "set to null". A handler that
    // returns E_NOINTERFACE but leaves it alone gets the second fault below. The value is no real
    // object, so the Release below excludes it.
    void* sentinel = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x5EED));
    void* object = sentinel;
    HRESULT result = handler->QueryInterface(other, &object);
    if (result != E_NOINTERFACE) {
        char text[160];
        std::snprintf(text, sizeof text, "handler's QueryInterface(%s) gave %08lx instead of E_NOINTERFACE",
                      iidText(other).c_str(), static_cast<unsigned long>(result));
        fault(call, text);
    }
    if (object != nullptr) {
        fault(call, "handler's QueryInterface for an unknown IID did not set the out-pointer to NULL");
        if (SUCCEEDED(result) && object != sentinel) static_cast<IUnknown*>(object)->Release();
    }
}

HRESULT EventHandlers::add(Call& call, IUnknown* handler, EventRegistrationToken* token, const IID* own) {
    call.line().raw("handler", handler ? "set" : "null").raw("token", token ? "set" : "null");
    if (!call.allowed()) return call.refused();
    if (!handler) {
        call.fault("null event handler");
        return call.done(E_INVALIDARG);
    }
    if (!token) {
        call.fault("null token pointer");
        return call.done(E_POINTER);
    }
    probeHandler(call.name(), handler, own);
    // The counter is not wound back on removal, so the token of a removed handler does not come to
    // mean a later one.
    INT64 value = next++;
    handlers.emplace(value, Held<IUnknown>(handler));
    token->value = value;
    call.line().number("value", value);
    return call.done(S_OK);
}

HRESULT EventHandlers::remove(Call& call, EventRegistrationToken token) {
    call.line().number("token", token.value);
    if (!call.allowed()) return call.refused();
    // Removing an unknown token, or the same one twice, still succeeds; the journal shows it as
    // known=0.
    bool known = handlers.erase(token.value) > 0;
    call.line().flag("known", known);
    return call.done(S_OK);
}

std::vector<Held<IUnknown>> EventHandlers::all() const {
    // Returns a copy, so handlers can be added or removed while the caller goes through the list.
    std::vector<Held<IUnknown>> list;
    for (const auto& entry : handlers) list.push_back(entry.second);
    return list;
}

// ---- small helpers ------------------------------------------------------------------------

std::string iidText(REFIID iid) {
    // The braced form has 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(iid, text, 40);
    std::string out;
    for (const wchar_t* c = text; *c; ++c) out += static_cast<char>(*c);
    return out;
}

std::string windowText(HWND window) {
    if (!window) return "null";
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

bool outPointer(Call& call, const void* pointer) {
    if (pointer) return true;
    call.fault("null out-pointer");
    return false;
}

LPWSTR taskString(const std::wstring& text) {
    // One extra character for the terminator: three characters take 8 bytes. The caller owns the
    // memory, and the result is null when allocation fails.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

}  // namespace webview2double
