// Shared pieces of the runtime double: deferred work on the UI thread, the bookkeeping and
// rule checks every object applies to the calls it receives, and handler references.
#pragma once

#include "browserwindow/win32/webview2.h"
#include "journal.h"
#include "scenario.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace webview2double {

// ---- the double's own module and the process's end ---------------------------------------

HINSTANCE module();
void setModule(HINSTANCE instance);

// True once the process has begun to end (exit(), ExitProcess or the DLL being unloaded).
bool tearingDown();
// Journals `event` (once per event name) and marks the process as ending.
void startTearDown(const char* event);
// Makes the C runtime's exit() announce itself before the program's own exit handlers run.
void watchProcessExit();

// ---- deferred work ------------------------------------------------------------------------

// Runs `task` later on the UI thread, from a message posted to (or a timer of) a hidden
// message-only window, i.e. inside the host's own message pumping. Never runs it inside the
// current call. Returns an id for cancelTask.
using Task = std::function<void()>;
UINT_PTR postTask(Task task, DWORD delayMilliseconds = 0);
void cancelTask(UINT_PTR id);

// What the next deliverNextMessage request from a test (testrequests.h) does; a request with
// nothing waiting is a FAULT.
void onDeliverRequest(Task deliver);

// ---- counts across environments ------------------------------------------------------------

// What one run of the double counts across the environments it creates. A run is a process,
// or the part of it that journals to one file: a new journal path starts a new run.
struct RunCounts {
    unsigned environments = 0;        // environments requested so far
    std::size_t processFailures = 0;  // entries of the scenario's processfailed list raised so far
};
RunCounts& runCounts();

// ---- objects handed to the host -----------------------------------------------------------

std::string iidText(REFIID iid);
std::string windowText(HWND window);  // "0x..." or "null"

// The browser process an environment and everything made from it live in.
struct BrowserProcess {
    bool exited = false;
};

struct Tracked {
    explicit Tracked(const char* type) : type(type) {}
    const char* type;
    long references = 0;  // references the host holds
    int lent = 0;         // > 0 while the object is lent to one of the host's handlers
    enum class State { pending, ready, closed, failed } state = State::ready;
    // Once it has exited, every call but IUnknown's fails with ERROR_INVALID_STATE: the host
    // cannot help making a call or two before it hears of the failure, so these are no FAULT.
    std::shared_ptr<const BrowserProcess> process;
};

// One call the double receives: checks the rules (thread, process teardown, object state,
// references), collects the arguments and writes the journal line when the call returns.
class Call {
public:
    enum class References { needed, notNeeded };
    Call(Tracked& object, const char* method, References references = References::needed);
    explicit Call(const char* function);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // False when the call must not be carried out; the method then returns refused().
    bool allowed() const { return ok; }
    HRESULT refused() { return done(refusal); }
    Line& line() { return journalLine; }
    const std::string& name() const { return callName; }
    void fault(std::string_view reason) { webview2double::fault(callName, reason); }
    HRESULT done(HRESULT result);  // writes the line with hr=<result>
    void done();                   // writes the line as it is

private:
    std::string callName;
    Line journalLine;
    bool ok = true;
    HRESULT refusal = S_OK;
};

// IUnknown of every object the double hands out. Objects are never freed: a count that
// reaches zero only means the host may no longer use the object, and a Release below zero is
// a FAULT instead of a crash.
template <class Interface>
class Object : public Interface {
public:
    explicit Object(const char* type) : tracked(type) {}
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        Call call(tracked, "QueryInterface");
        call.line().raw("iid", iidText(iid));
        if (!call.allowed()) return call.refused();
        if (!object) {
            call.fault("null out-pointer");
            return call.done(E_POINTER);
        }
        if (iid == IID_IUnknown || iid == Interface::iid) {
            *object = static_cast<Interface*>(this);
            ++tracked.references;
            call.line().number("refs", tracked.references);
            return call.done(S_OK);
        }
        *object = nullptr;
        return call.done(E_NOINTERFACE);
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        Call call(tracked, "AddRef");
        if (!call.allowed()) {
            call.refused();
            return 1;
        }
        call.line().number("refs", ++tracked.references);
        call.done();
        return static_cast<ULONG>(tracked.references);
    }

    ULONG STDMETHODCALLTYPE Release() override {
        Call call(tracked, "Release", Call::References::notNeeded);
        if (!call.allowed()) {
            call.refused();
            return 1;
        }
        if (--tracked.references < 0) call.fault("released more references than the host was given");
        call.line().number("refs", tracked.references);
        call.done();
        return tracked.references > 0 ? static_cast<ULONG>(tracked.references) : 0;
    }

    Tracked tracked;
};

// A reference the double itself holds on one of the host's objects (a handler).
template <class T>
class Held {
public:
    Held() = default;
    explicit Held(T* object) : object(object) {
        if (object) object->AddRef();
    }
    Held(const Held& other) : Held(other.object) {}
    Held& operator=(Held other) {
        std::swap(object, other.object);
        return *this;
    }
    ~Held() {
        if (object) object->Release();
    }
    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    void reset() { *this = Held(); }

private:
    T* object = nullptr;
};

// Checks, each time a handler is handed over, that it answers QueryInterface as COM requires: S_OK for
// IUnknown and for its own interface (when `own` is known), E_NOINTERFACE and a null
// pointer for anything else. Each violation is a FAULT line for `call`.
void probeHandler(const std::string& call, IUnknown* handler, const IID* own);

// Registered event handlers of one event of one object.
class EventHandlers {
public:
    HRESULT add(Call& call, IUnknown* handler, EventRegistrationToken* token, const IID* own);
    HRESULT remove(Call& call, EventRegistrationToken token);
    std::vector<Held<IUnknown>> all() const;
    void clear() { handlers.clear(); }

private:
    std::map<INT64, Held<IUnknown>> handlers;
    INT64 next = 1;
};

// An out-pointer check shared by the getters: a null pointer is a FAULT.
bool outPointer(Call& call, const void* pointer);
// A copy the caller frees with CoTaskMemFree.
LPWSTR taskString(const std::wstring& text);

// ---- the objects --------------------------------------------------------------------------

class Controller;
class WebView;

// Creates the controller and its view window inside `parent`; the completion comes later.
Controller* createController(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process,
                             HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

// The core view of a controller, pending until the controller's creation completes.
WebView* createWebView(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process,
                       Controller* controller);
ICoreWebView2* asInterface(WebView* view);
void setWebViewState(WebView* view, Tracked::State state);
void addWebViewReference(WebView* view);
// The view's window is gone: its page stops.
void stopPage(WebView* view);

HWND controllerParent(Controller* controller);
// The browser process is gone: the view's window goes with it, and the controller lets go
// of the host's event handlers.
void endBrowserProcess(Controller* controller);
// Journals the host window: class, title, geometry, style, icon, focus and foreground.
void journalHostWindow(HWND host, HWND view, const char* moment);
// The visible top-level window of the UI thread that is not the double's own.
HWND findHostWindow();
// Posts WM_CLOSE to `host` and journals it ("CloseHost at=<moment>").
void closeHost(HWND host, const char* moment);

}  // namespace webview2double
