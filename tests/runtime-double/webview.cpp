// The core view, its settings, and the page it "loads": after each navigation the page posts
// the scenario's messages and asks for the scenario's permissions, one posted message at a
// time, so that they interleave with the host's own message loop as a real page would; then
// the scenario's process failures follow.
#include "runtime.h"

namespace webview2double {
namespace {

constexpr const wchar_t* browserVersion = L"140.0.3415.0";

// The JSON form of a string message.
std::wstring jsonString(const std::wstring& text) {
    // Builds the quoted JSON literal: a"b, three characters, becomes the six characters "a\"b".
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
        case L'"': out += L"\\\""; break;
        case L'\\': out += L"\\\\"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        case L'\b': out += L"\\b"; break;
        case L'\f': out += L"\\f"; break;
        default:
            if (c < 0x20) {
                // The escape takes six characters and a terminator, which fits in eight.
                wchar_t escape[8];
                swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + L"\"";
}

// Holds the switches the host sets on the view. The view consults just two of them, web messages
// when it delivers a message and developer tools when their window is opened; the others are
// stored, recorded and handed back without changing what the page does.
class Settings final : public Object<ICoreWebView2Settings> {
public:
    Settings(std::shared_ptr<const Scenario> scenario, std::shared_ptr<const BrowserProcess> process)
        : Object("Settings"), scenario(std::move(scenario)) {
        // This is the same BrowserProcess object the view holds, so the exit flag set by a browser
        // failure is visible from here too.
        tracked.process = std::move(process);
    }

    BOOL webMessagesEnabled() const { return isWebMessageEnabled; }
    BOOL devToolsEnabled() const { return areDevToolsEnabled; }

// Generates the getter and setter of one setting. The setter records the value before it asks
// whether the call is allowed, so a refused call still shows what the host tried to set. A setter
// whose failure matches the scenario's returns E_FAIL and leaves the field as it was.
// SettingsFailure::none is excluded from that match, because a scenario without a settings failure
// would otherwise fail every setter that has none of its own.
#define MIRVANE_DOUBLE_SETTING(Name, field, failure)                                                         \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                                             \
        Call call(tracked, "get_" #Name);                                                                    \
        if (!call.allowed()) return call.refused();                                                          \
        if (!outPointer(call, value)) return call.done(E_POINTER);                                           \
        *value = field;                                                                                      \
        call.line().number("value", field);                                                                  \
        return call.done(S_OK);                                                                              \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                                              \
        Call call(tracked, "put_" #Name);                                                                    \
        call.line().number("value", value);                                                                  \
        if (!call.allowed()) return call.refused();                                                          \
        if ((failure) != SettingsFailure::none && scenario->settings == (failure)) return call.done(E_FAIL); \
        field = value;                                                                                       \
        return call.done(S_OK);                                                                              \
    }

    // Only the developer tools and context menu setters can be made to fail by a scenario; the
    // rest pass none.
    MIRVANE_DOUBLE_SETTING(IsScriptEnabled, isScriptEnabled, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(IsWebMessageEnabled, isWebMessageEnabled, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(AreDefaultScriptDialogsEnabled, areDefaultScriptDialogsEnabled, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(IsStatusBarEnabled, isStatusBarEnabled, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(AreDevToolsEnabled, areDevToolsEnabled, SettingsFailure::devTools)
    MIRVANE_DOUBLE_SETTING(AreDefaultContextMenusEnabled, areDefaultContextMenusEnabled, SettingsFailure::contextMenus)
    MIRVANE_DOUBLE_SETTING(AreHostObjectsAllowed, areHostObjectsAllowed, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(IsZoomControlEnabled, isZoomControlEnabled, SettingsFailure::none)
    MIRVANE_DOUBLE_SETTING(IsBuiltInErrorPageEnabled, isBuiltInErrorPageEnabled, SettingsFailure::none)
#undef MIRVANE_DOUBLE_SETTING

private:
    // Read by the setters, to find out whether this run wants one of them to fail.
    std::shared_ptr<const Scenario> scenario;
    // Every setting starts TRUE, as in the runtime.
    BOOL isScriptEnabled = TRUE, isWebMessageEnabled = TRUE, areDefaultScriptDialogsEnabled = TRUE,
         isStatusBarEnabled = TRUE, areDevToolsEnabled = TRUE, areDefaultContextMenusEnabled = TRUE,
         areHostObjectsAllowed = TRUE, isZoomControlEnabled = TRUE, isBuiltInErrorPageEnabled = TRUE;
};

// The arguments of one delivered message, shared by all handlers called for it. It keeps its own
// copies of the source and the message, so a handler that navigates the view does not change what
// the next handler reads.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::wstring source, PageMessage message)
        : Object("WebMessageArgs"), source(std::move(source)), message(std::move(message)) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        Call call(tracked, "get_Source");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = taskString(source);
        return call.done(S_OK);
    }

    // A string message is quoted and escaped here; any other message is returned as it stands, so
    // its text in the scenario must already be JSON. The text {"a":1} comes back unchanged as a
    // non-string, but as "{\"a\":1}" when it is marked as a string.
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        Call call(tracked, "get_WebMessageAsJson");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = taskString(message.isString ? jsonString(message.text) : message.text);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        Call call(tracked, "TryGetWebMessageAsString");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        // A message that is not a string yields a null pointer and E_INVALIDARG, which is how a
        // host learns that it has to read the JSON form instead.
        if (!message.isString) {
            *value = nullptr;
            return call.done(E_INVALIDARG);
        }
        *value = taskString(message.text);
        return call.done(S_OK);
    }

private:
    std::wstring source;
    PageMessage message;
};

// Completing a deferral only marks it as completed. Nothing in the permission delivery waits for
// it or is resumed by it.
class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    Deferral() : Object("Deferral") {}

    HRESULT STDMETHODCALLTYPE Complete() override {
        Call call(tracked, "Complete");
        if (!call.allowed()) return call.refused();
        // The second completion is recorded as a fault and fails, while the first one stays in
        // force.
        if (completed) {
            call.fault("deferral completed twice");
            return call.done(HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
        }
        completed = true;
        return call.done(S_OK);
    }

private:
    bool completed = false;
};

// Gives the word used in the journal for a state. The null result for a value outside the three
// known ones doubles as the validity test in put_State, so a state added here is also accepted
// there.
const char* stateName(COREWEBVIEW2_PERMISSION_STATE state) {
    switch (state) {
    case COREWEBVIEW2_PERMISSION_STATE_DEFAULT: return "default";
    case COREWEBVIEW2_PERMISSION_STATE_ALLOW: return "allow";
    case COREWEBVIEW2_PERMISSION_STATE_DENY: return "deny";
    }
    // Reached for a number the host has cast to the enumeration without it being one of its
    // members.
    return nullptr;
}

// The arguments of one permission request. All handlers of the request share the object, so the
// last put_State wins, and deliverPermission reads the outcome through decision() and deferred()
// after the last handler has returned.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs> {
public:
    PermissionArgs(std::wstring uri, int kind) : Object("PermissionArgs"), uri(std::move(uri)), kind(kind) {}

    COREWEBVIEW2_PERMISSION_STATE decision() const { return state; }
    // True once a handler has asked for a deferral, whether or not it has completed it.
    bool deferred() const { return deferral != nullptr; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
        Call call(tracked, "get_Uri");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = taskString(uri);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override {
        Call call(tracked, "get_PermissionKind");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
        call.line().raw("kind", permissionKindName(kind));
        return call.done(S_OK);
    }

    // Every simulated request counts as started by the user; the scenario has no say in it.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        Call call(tracked, "get_IsUserInitiated");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = TRUE;
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override {
        Call call(tracked, "get_State");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = state;
        call.line().raw("state", stateName(state));
        return call.done(S_OK);
    }

    // Sets the answer to the request. The value is recorded before any check, by name if it is
    // known and as a number otherwise, so that the journal shows a bad value as well as the fault
    // it causes.
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        Call call(tracked, "put_State");
        const char* name = stateName(value);
        call.line().raw("state", name ? name : std::to_string(static_cast<int>(value)));
        if (!call.allowed()) return call.refused();
        // An unknown value leaves the earlier state in place.
        if (!name) {
            call.fault("unknown permission state");
            return call.done(E_INVALIDARG);
        }
        state = value;
        return call.done(S_OK);
    }

    // Creates the deferral on the first call and returns the same object on later ones, so two
    // handlers that both defer share a single completion: the second Complete is then a fault.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
        Call call(tracked, "GetDeferral");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        if (!deferral) deferral = new Deferral;
        // Each pointer handed out is counted as a reference of its own, which the caller has to
        // release.
        ++deferral->tracked.references;
        *value = deferral;
        return call.done(S_OK);
    }

private:
    std::wstring uri;
    int kind;
    // Stays at the default if no handler decides, and is then journalled as "default".
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    // Null until GetDeferral is called; deferred() depends on that.
    Deferral* deferral = nullptr;
};

// The arguments of one process failure. They carry the kind alone, kept as the scenario's number
// and cast when the host asks for it.
class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(int kind) : Object("ProcessFailedArgs"), kind(kind) {}

    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        Call call(tracked, "get_ProcessFailedKind");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
        call.line().raw("kind", processFailedKindName(kind));
        return call.done(S_OK);
    }

private:
    int kind;
};

}  // namespace

// The view and its page. Navigate, NavigateToString and Reload all go through load(), which gives
// the page a new generation number and posts its start. From there the steps run in order:
// messages, permission requests, process failures, then the optional close. The steps carry their
// page's number and give up when current() no longer accepts it, so a new navigation ends the old
// page without removing anything from the queue. The posted tasks hold a plain pointer to the
// view, which must therefore outlive them.
class WebView final : public Object<ICoreWebView2> {
public:
    // The settings are built from the members, through this->, because the parameters of the same
    // name have already been moved from. That relies on scenario and process being declared before
    // settings.
    WebView(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process, Controller* controller)
        : Object("WebView"),
          scenario(std::move(scenario)),
          process(std::move(process)),
          controller(controller),
          settings(new Settings(this->scenario, this->process)) {
        // While the view is pending, current() is false and the page sends nothing;
        // setWebViewState makes it ready.
        tracked.state = Tracked::State::pending;
        tracked.process = this->process;
    }

    // Ends the page. Raising the generation is what cancels a load that is still queued, since
    // that task compares nothing but the number. The source is kept, so a later Reload starts the
    // page again.
    void stop() {
        ++generation;
        pageAlive = false;
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
        Call call(tracked, "get_Settings");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        // The scenario can make this call fail; the out pointer is then null and no reference is
        // added.
        if (scenario->settings == SettingsFailure::get) {
            *value = nullptr;
            return call.done(E_FAIL);
        }
        // The same Settings object is returned each time, with one more reference for the caller
        // to release.
        ++settings->tracked.references;
        *value = settings;
        call.line().raw("result", "Settings");
        return call.done(S_OK);
    }

    // Reports about:blank until the first navigation. After that it gives the address last passed
    // to Navigate, even before that page has started, because Navigate stores it at once.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        Call call(tracked, "get_Source");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = taskString(source.empty() ? L"about:blank" : source);
        return call.done(S_OK);
    }

    // Stores the address and returns before the page starts. The host gets its result first, and
    // the page's events arrive later through the message loop.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        Call call(tracked, "Navigate");
        call.line().text("uri", uri);
        if (!call.allowed()) return call.refused();
        if (!uri) {
            call.fault("null uri");
            return call.done(E_INVALIDARG);
        }
        source = uri;
        load();
        return call.done(S_OK);
    }

    // The HTML is written to the journal and not kept: the page plays the same scenario as any
    // other, with about:blank as its source.
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) override {
        Call call(tracked, "NavigateToString");
        call.line().text("htmlContent", htmlContent);
        if (!call.allowed()) return call.refused();
        if (!htmlContent) {
            call.fault("null html content");
            return call.done(E_INVALIDARG);
        }
        source = L"about:blank";
        load();
        return call.done(S_OK);
    }

// Generates the add and remove methods of one event. The last argument is the handler's interface
// id for the three events this class raises, and null for those that merely accept registrations.
// Handlers are stored as IUnknown and cast back to their real type on delivery, so the handler
// type given here must match the one the delivering method casts to.
#define MIRVANE_DOUBLE_EVENT(Name, Handler, list, own)                                               \
    HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
        Call call(tracked, "add_" #Name);                                                            \
        return list.add(call, reinterpret_cast<IUnknown*>(handler), token, own);                     \
    }                                                                                                \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
        Call call(tracked, "remove_" #Name);                                                         \
        return list.remove(call, token);                                                             \
    }

    // A new event needs a line here, a list among the members and an entry in eventLists().
    MIRVANE_DOUBLE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting, nullptr)
    MIRVANE_DOUBLE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, contentLoading, nullptr)
    MIRVANE_DOUBLE_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, sourceChanged, nullptr)
    MIRVANE_DOUBLE_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, historyChanged, nullptr)
    MIRVANE_DOUBLE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigationCompleted,
                         nullptr)
    MIRVANE_DOUBLE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, frameNavigationStarting,
                         nullptr)
    MIRVANE_DOUBLE_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                         frameNavigationCompleted, nullptr)
    MIRVANE_DOUBLE_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, scriptDialogOpening,
                         nullptr)
    MIRVANE_DOUBLE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissionRequested,
                         &ICoreWebView2PermissionRequestedEventHandler::iid)
    MIRVANE_DOUBLE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, processFailed,
                         &ICoreWebView2ProcessFailedEventHandler::iid)
    MIRVANE_DOUBLE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessageReceived,
                         &ICoreWebView2WebMessageReceivedEventHandler::iid)
    MIRVANE_DOUBLE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindowRequested, nullptr)
    MIRVANE_DOUBLE_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, documentTitleChanged,
                         nullptr)
    MIRVANE_DOUBLE_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                         containsFullScreenElementChanged, nullptr)
    MIRVANE_DOUBLE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, webResourceRequested,
                         nullptr)
    MIRVANE_DOUBLE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, windowCloseRequested,
                         nullptr)
#undef MIRVANE_DOUBLE_EVENT

    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        Call call(tracked, "AddScriptToExecuteOnDocumentCreated");
        call.line().text("script", javaScript).raw("handler", handler ? "set" : "null");
        if (!call.allowed()) return call.refused();
        if (!javaScript) {
            call.fault("null script");
            return call.done(E_INVALIDARG);
        }
        // Ids run script1, script2 and so on. The counter does not go down on removal, so an id is
        // not used twice within a view. The script text itself is not kept; the ids serve to count
        // the startup scripts when a page loads.
        std::wstring id = L"script" + std::to_wstring(++scriptCount);
        startupScripts.push_back(id);
        if (handler) {
            // The handler is probed during the call that passed it in, so a problem shows up next
            // to that call and not at the later completion.
            probeHandler(call.name(), handler, &ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid);
            Held<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
            // The completion is posted, with the scenario's delay, so the host sees it after this
            // method has returned. The task owns a copy of the id, because the pointer given to
            // Invoke has to be valid for the whole call.
            postTask(
                [held, id] {
                    Line("AddScriptCompleted").hex("hr", S_OK).text("result", id).write();
                    held->Invoke(S_OK, id.c_str());
                },
                scenario->delay);
        }
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        Call call(tracked, "RemoveScriptToExecuteOnDocumentCreated");
        call.line().text("id", id);
        if (!call.allowed()) return call.refused();
        if (!id) {
            call.fault("null script id");
            return call.done(E_INVALIDARG);
        }
        // An id that is not in the list removes nothing and the call still succeeds.
        std::erase(startupScripts, std::wstring(id));
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        Call call(tracked, "ExecuteScript");
        call.line().text("script", javaScript).raw("handler", handler ? "set" : "null");
        if (!call.allowed()) return call.refused();
        if (!javaScript) {
            call.fault("null script");
            return call.done(E_INVALIDARG);
        }
        // Without a handler there is nothing to complete, and the call leaves no trace beyond its
        // own journal line.
        if (handler) {
            probeHandler(call.name(), handler, &ICoreWebView2ExecuteScriptCompletedHandler::iid);
            Held<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
            // The double runs no script: every script's value is undefined, i.e. "null".
            postTask(
                [held] {
                    Line("ExecuteScriptCompleted").hex("hr", S_OK).text("result", L"null").write();
                    held->Invoke(S_OK, L"null");
                },
                scenario->delay);
        }
        return call.done(S_OK);
    }

    // Fails at once, and the completion handler is not called, so a host must act on the returned
    // error and not wait for the handler. CallDevToolsProtocolMethod behaves in the same way.
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override {
        Call call(tracked, "CapturePreview");
        call.line().number("imageFormat", imageFormat);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE Reload() override {
        Call call(tracked, "Reload");
        if (!call.allowed()) return call.refused();
        // Before the first navigation there is nothing to reload, and the call succeeds without
        // effect. Otherwise the page starts over and sends all its messages and permission
        // requests again; process failures already raised are not repeated.
        if (!source.empty()) load();
        return call.done(S_OK);
    }

    // The message ends in the journal, as no page script exists to receive it. Only null is
    // rejected; the text is not checked for being valid JSON. PostWebMessageAsString works alike.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) override {
        Call call(tracked, "PostWebMessageAsJson");
        call.line().text("message", webMessageAsJson);
        if (!call.allowed()) return call.refused();
        if (!webMessageAsJson) {
            call.fault("null message");
            return call.done(E_INVALIDARG);
        }
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) override {
        Call call(tracked, "PostWebMessageAsString");
        call.line().text("message", webMessageAsString);
        if (!call.allowed()) return call.refused();
        if (!webMessageAsString) {
            call.fault("null message");
            return call.done(E_INVALIDARG);
        }
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE
        CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                   ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        Call call(tracked, "CallDevToolsProtocolMethod");
        call.line().text("methodName", methodName).text("parameters", parametersAsJson);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

    // The double runs inside the host program, so the browser process it names is the host's own.
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
        Call call(tracked, "get_BrowserProcessId");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = GetCurrentProcessId();
        return call.done(S_OK);
    }

    // No history is kept: both questions are answered with FALSE, while GoBack and GoForward are
    // recorded and succeed without moving or reloading anything.
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return falseGetter("get_CanGoBack", value); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return falseGetter("get_CanGoForward", value); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return plain("GoBack"); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return plain("GoForward"); }

    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) override {
        Call call(tracked, "GetDevToolsProtocolEventReceiver");
        call.line().text("eventName", eventName);
        if (!call.allowed()) return call.refused();
        // The failure leaves a defined null behind if the host passed a pointer; a null receiver
        // is tolerated.
        if (receiver) *receiver = nullptr;
        return call.done(E_NOTIMPL);
    }

    // Goes further than halting a load: whatever the page had yet to send, including process
    // failures and the closing of the window, is dropped until the next load.
    HRESULT STDMETHODCALLTYPE Stop() override {
        Call call(tracked, "Stop");
        if (!call.allowed()) return call.refused();
        stop();
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
        Call call(tracked, "get_DocumentTitle");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, title)) return call.done(E_POINTER);
        *title = taskString(L"");
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT*) override {
        Call call(tracked, "AddHostObjectToScript");
        call.line().text("name", name);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) override {
        Call call(tracked, "RemoveHostObjectFromScript");
        call.line().text("name", name);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        Call call(tracked, "OpenDevToolsWindow");
        if (!call.allowed()) return call.refused();
        // The call succeeds even when developer tools are switched off; the recorded flag is what
        // tells a test whether the window could have opened.
        call.line().flag("enabled", settings->devToolsEnabled());
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        return falseGetter("get_ContainsFullScreenElement", value);
    }

    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                            const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        Call call(tracked, "AddWebResourceRequestedFilter");
        call.line().text("uri", uri).number("context", context);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

    HRESULT STDMETHODCALLTYPE
        RemoveWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        Call call(tracked, "RemoveWebResourceRequestedFilter");
        call.line().text("uri", uri).number("context", context);
        if (!call.allowed()) return call.refused();
        return call.done(E_NOTIMPL);
    }

private:
    // Shared by the getters whose answer is FALSE throughout. The method name is passed in so that
    // the journal shows the interface method the host called.
    HRESULT falseGetter(const char* method, BOOL* value) {
        Call call(tracked, method);
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = FALSE;
        return call.done(S_OK);
    }

    // For methods that are recorded and succeed but have no effect here.
    HRESULT plain(const char* method) {
        Call call(tracked, method);
        if (!call.allowed()) return call.refused();
        return call.done(S_OK);
    }

    // A navigation: the page loads later, then sends its messages and requests.
    void load() {
        // Two navigations made before the message loop runs take numbers 1 and 2. Both tasks are
        // executed, but the first finds 1 != 2 and returns, so a single PageLoaded is written.
        unsigned page = ++generation;
        pageAlive = true;
        postTask([this, page] {
            if (page != generation) return;
            Line("PageLoaded")
                .text("uri", source)
                .number("startupScripts", static_cast<long long>(startupScripts.size()))
                .write();
            // Called from the posted task, so the first message cannot reach a handler while the
            // host is still inside Navigate.
            sendMessages(page);
        });
    }

    // Tells whether a page may still act. It fails after a stop, after a newer load, while the
    // view is not ready, and once the browser process has exited. Handlers can cause any of these,
    // so each step asks again and does not rely on an earlier answer.
    bool current(unsigned page) const {
        return pageAlive && page == generation && tracked.state == Tracked::State::ready && !process->exited;
    }

    // Each message is delivered from its own posted message. Paced, the next one is posted after
    // the host's handler returned; in a burst, all are posted at once, ahead of anything the
    // host posts in answer; manual, each when a test asks for it. The permission requests
    // follow the last message.
    void sendMessages(unsigned page) {
        // Paced and manual delivery walk the messages one index at a time and go on to the
        // permissions by themselves; only a burst continues below the switch.
        switch (scenario->delivery) {
        case Delivery::paced: deliverPaced(page, 0); return;
        case Delivery::manual: deliverOnRequest(page, 0); return;
        case Delivery::burst: break;
        }
        // With three messages this queues indexes 0, 1 and 2 and then the first permission. Each
        // task checks the page for itself, so if the handler of message 0 navigates, the others
        // still run but do nothing.
        for (std::size_t index = 0; index < scenario->messages.size(); ++index)
            postTask([this, page, index] { deliverMessage(page, index); });
        // Posted last, because its place in the queue is what puts the permission requests after
        // the messages.
        postTask([this, page] { deliverPermission(page, 0); });
    }

    void deliverOnRequest(unsigned page, std::size_t index) {
        // Once the last message is out, the permissions follow without another request. With two
        // messages, a test therefore asks twice and not three times.
        if (index == scenario->messages.size()) {
            deliverPermission(page, 0);
            return;
        }
        // Waits for a single request. The callback delivers its message and then registers the
        // wait for the next one, so one request releases one message.
        onDeliverRequest([this, page, index] {
            // A request that arrives after the page has gone is used up without effect, and the
            // old page's chain ends here.
            if (!current(page)) return;
            deliverMessage(page, index);
            deliverOnRequest(page, index + 1);
        });
    }

    void deliverPaced(unsigned page, std::size_t index) {
        if (!current(page)) return;
        // An index equal to the number of messages marks the end; an empty scenario gets here at
        // once with index 0.
        if (index == scenario->messages.size()) {
            deliverPermission(page, 0);
            return;
        }
        deliverMessage(page, index);
        // Posted after the delivery has returned, so anything the handler posted in the meantime
        // is already ahead of it in the queue.
        postTask([this, page, index] { deliverPaced(page, index + 1); });
    }

    // Delivers one message to the registered handlers, synchronously. A message that finds no
    // handler, or web messages disabled, is still journalled and counts as sent, so the sequence
    // moves on.
    void deliverMessage(unsigned page, std::size_t index) {
        if (!current(page)) return;
        const PageMessage& message = scenario->messages[index];
        // Fetched once, so the count in the journal and the loop below refer to the same handlers.
        auto handlers = webMessageReceived.all();
        Line line("WebMessageReceived");
        // The journal counts from 1: index 0 appears as n 1.
        line.number("n", static_cast<long long>(index + 1))
            .flag("string", message.isString)
            .text("message", message.text)
            .number("handlers", static_cast<long long>(handlers.size()));
        // The setting is read at delivery, not at navigation, so a host that turns web messages
        // off midway loses just the messages that come after.
        if (!settings->webMessagesEnabled()) {
            line.raw("dropped", "web-messages-disabled").write();
        } else {
            line.write();
            auto* args = new WebMessageArgs(source, message);
            for (const auto& handler : handlers) {
                // The view and the arguments are marked as lent for as long as the handler runs,
                // since it receives both pointers without a reference of its own. These are
                // counters and not flags because a handler that pumps messages can have another
                // delivery nested inside it. Each increment must be undone after the call.
                ++tracked.lent;
                ++args->tracked.lent;
                reinterpret_cast<ICoreWebView2WebMessageReceivedEventHandler*>(handler.get())->Invoke(this, args);
                --args->tracked.lent;
                --tracked.lent;
            }
        }
    }

    void deliverPermission(unsigned page, std::size_t index) {
        if (!current(page)) return;
        // When the requests are used up, or if there were none, the page goes on to its closing
        // steps.
        if (index == scenario->permissions.size()) {
            finishPage(page);
            return;
        }
        int kind = scenario->permissions[index];
        auto handlers = permissionRequested.all();
        Line("PermissionRequested")
            .number("n", static_cast<long long>(index + 1))
            .raw("kind", permissionKindName(kind))
            .number("handlers", static_cast<long long>(handlers.size()))
            .write();
        // A fresh object for each request, so a decision does not carry over to the next one.
        auto* args = new PermissionArgs(source, kind);
        for (const auto& handler : handlers) {
            ++tracked.lent;
            ++args->tracked.lent;
            reinterpret_cast<ICoreWebView2PermissionRequestedEventHandler*>(handler.get())->Invoke(this, args);
            --args->tracked.lent;
            --tracked.lent;
        }
        // Written as soon as the handlers have returned, without waiting for a deferral. A host
        // that defers and decides later appears here with deferred set and the state as it stood
        // at this moment.
        Line("PermissionDecided")
            .number("n", static_cast<long long>(index + 1))
            .raw("kind", permissionKindName(kind))
            .raw("state", stateName(args->decision()))
            .flag("deferred", args->deferred())
            .write();
        // The next request is posted, not called directly, so the host's message loop runs between
        // two requests.
        postTask([this, page, index] { deliverPermission(page, index + 1); });
    }

    // The page has said everything: the run's next process failure follows, if any is left,
    // and then the next, as long as the page stays (no reload, no navigation, no browser
    // failure). Then close=messages waits for the host to go quiet.
    void finishPage(unsigned page) {
        if (!current(page)) return;
        // The count belongs to the run and not to the page, so a reload continues the list and
        // does not restart it. With two failures, the first page raises index 0; if the host then
        // reloads, the new page sends its messages again and raises index 1. After that 2 < 2 is
        // false and the close is considered.
        if (runCounts().processFailures < scenario->processFailures.size()) {
            postTask([this, page] { raiseProcessFailure(page); });
            return;
        }
        // The current number of journal lines is the starting mark against which later activity is
        // measured.
        if (scenario->close == CloseMoment::messages) waitForQuiet(page, linesWritten());
    }

    void raiseProcessFailure(unsigned page) {
        if (!current(page)) return;
        // The count is advanced before any handler runs, so a page loaded in response to this
        // failure goes on with the next one and does not raise the same one again.
        std::size_t index = runCounts().processFailures++;
        int kind = scenario->processFailures[index];
        // The runtime tells the host only once the browser process is gone, and with it the
        // environment, the controller, this view and its window.
        bool browserExited = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
        // The process is marked as gone before the handlers are called, so whatever the host does
        // from inside its handler already meets the state after the exit.
        if (browserExited) {
            process->exited = true;
            endBrowserProcess(controller);
        }
        auto handlers = processFailed.all();
        Line("ProcessFailed")
            .number("n", static_cast<long long>(index + 1))
            .raw("kind", processFailedKindName(kind))
            .number("handlers", static_cast<long long>(handlers.size()))
            .write();
        auto* args = new ProcessFailedArgs(kind);
        for (const auto& handler : handlers) {
            ++tracked.lent;
            ++args->tracked.lent;
            reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(handler.get())->Invoke(this, args);
            --args->tracked.lent;
            --tracked.lent;
        }
        // The registrations are cleared after the handlers have been told, since clearing them
        // before the list is fetched would leave nobody to notify. There is no next step: with the
        // process gone, current() stays false for this view.
        if (browserExited) {
            for (EventHandlers* list : eventLists()) list->clear();
            return;
        }
        // If a handler has reloaded or navigated, this page is out of date and finishPage does
        // nothing; the new page carries on from its own start.
        finishPage(page);
    }

    // Collects the lists for clearing after a browser exit. A list left out here would keep its
    // handlers registered after that. The pointers refer to members and are valid only as long as
    // the view.
    std::vector<EventHandlers*> eventLists() {
        return {&navigationStarting,
                &contentLoading,
                &sourceChanged,
                &historyChanged,
                &navigationCompleted,
                &frameNavigationStarting,
                &frameNavigationCompleted,
                &scriptDialogOpening,
                &permissionRequested,
                &processFailed,
                &webMessageReceived,
                &newWindowRequested,
                &documentTitleChanged,
                &containsFullScreenElementChanged,
                &webResourceRequested,
                &windowCloseRequested};
    }

    // The page has said everything; once the host has been quiet for a while (it answers
    // through its own queue), the window is closed.
    void waitForQuiet(unsigned page, std::uint64_t mark) {
        // Looks again after each quiet period. With a mark of 40 and 43 lines at the next look, it
        // waits once more with 43; if the count is still 43 then, the window is closed. Any
        // journal line counts as activity, whoever caused it.
        postTask(
            [this, page, mark] {
                // A reload or a stop during the wait cancels the close; a new page arranges its
                // own when it has finished.
                if (!current(page)) return;
                std::uint64_t now = linesWritten();
                if (now != mark) {
                    waitForQuiet(page, now);
                    return;
                }
                closeHost(controllerParent(controller), "messages");
            },
            scenario->quiet);
    }

    std::shared_ptr<const Scenario> scenario;
    // Not const, unlike in Settings, because a browser failure sets its exit flag here.
    std::shared_ptr<BrowserProcess> process;
    // A plain pointer, used to end the browser process and to find the window to close; it must be
    // valid whenever a page step runs.
    Controller* controller;
    Settings* settings;
    // Empty until the first navigation, which is how Reload and get_Source recognise that there
    // has been none.
    std::wstring source;
    std::vector<std::wstring> startupScripts;
    unsigned scriptCount = 0;
    // The number of the latest load or stop; a page whose number differs is out of date.
    unsigned generation = 0;
    bool pageAlive = false;
    EventHandlers navigationStarting, contentLoading, sourceChanged, historyChanged, navigationCompleted,
        frameNavigationStarting, frameNavigationCompleted, scriptDialogOpening, permissionRequested, processFailed,
        webMessageReceived, newWindowRequested, documentTitleChanged, containsFullScreenElementChanged,
        webResourceRequested, windowCloseRequested;
};

// The class is defined in this file alone, so other code creates and handles the view through this
// function and the small ones below, knowing WebView as no more than a pointer type. The new view
// is pending and sends nothing until its state is set to ready.
WebView* createWebView(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process,
                       Controller* controller) {
    return new WebView(std::move(scenario), std::move(process), controller);
}

// The conversion to the interface needs the full class definition, which is why it is done here
// for the callers.
ICoreWebView2* asInterface(WebView* view) { return view; }
void setWebViewState(WebView* view, Tracked::State state) { view->tracked.state = state; }
void addWebViewReference(WebView* view) { ++view->tracked.references; }
// Ends the page in the same way as the host's Stop, but without writing a call to the journal.
void stopPage(WebView* view) { view->stop(); }

}  // namespace webview2double
