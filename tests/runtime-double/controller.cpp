// The controller: the view's child window inside the host window, its bounds and focus.
#include "runtime.h"

namespace webview2double {

using ControllerCompletedHandler = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

namespace {

// The class name must keep its 13-character "MirvaneDouble" prefix, since findHostWindow uses that
// prefix to pass over the double's own windows.
constexpr const wchar_t* viewClass = L"MirvaneDoubleView";
constexpr COLORREF viewColour = RGB(30, 120, 200);

// Where `window` is, seen from the host: "host", "view", "host-child", "none" or "elsewhere".
std::string relation(HWND window, HWND host, HWND view) {
    if (!window) return "none";
    if (window == host) return "host";
    // The order of the tests matters: the view is itself a child of the host, so it has to be
    // matched before the host-child test or it would be reported as "host-child". IsChild also
    // accepts deeper descendants. A null view, as after its window is gone, skips this test.
    if (view && (window == view || IsChild(view, window))) return "view";
    if (host && IsChild(host, window)) return "host-child";
    return "elsewhere";
}

// Measures an icon through its bitmaps. A colour icon gives the size of its colour bitmap. A
// monochrome one has only a mask with two images stacked in it, so a 32 by 64 mask reads "32x32".
// GetIconInfo hands out bitmap copies that belong to the caller, hence the deletes at the end.
std::string iconSize(HICON icon) {
    if (!icon) return "none";
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return "invalid";
    BITMAP bitmap{};
    std::string size = "unknown";
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap))
        size = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
    else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap))
        size = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight / 2);  // AND and XOR masks
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

// Uses the same "WxH" form as iconSize, because journalHostWindow compares the two results as
// text.
std::string size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// Creation starts in the constructor and ends exactly once, in complete or in fail, which both
// take the handler out of its field before calling it. The state starts as pending and turns
// ready, failed or closed; it is changed before a window is destroyed or a handler invoked,
// because both can call back into this object at once. The window field turns null as soon as the
// view window starts to go, so methods test it before each use.
class Controller final : public Object<ICoreWebView2Controller> {
public:
    Controller(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process, HWND parent,
               ControllerCompletedHandler* handler)
        : Object("Controller"), scenario(std::move(scenario)), parent(parent), handler(handler) {
        // Set before the window exists, because windowDestroyed reads the state to tell an aborted
        // creation from an ordinary teardown.
        tracked.state = Tracked::State::pending;
        tracked.process = process;
        // The scenario parameter was moved into the field by the initialiser list and is now
        // empty, so the body has to name the field through this. The process is moved only here,
        // after tracked has taken its copy.
        view = createWebView(this->scenario, std::move(process), this);
        registerViewClass();
        RECT client{};
        GetClientRect(parent, &client);
        // Like the runtime, the view's window exists before the creating call returns.
        window = CreateWindowExW(0, viewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                 nullptr, module(), this);
        // A missing window is reported but creation goes on: the completion task is still posted,
        // and later methods skip their window work.
        if (!window)
            fault("Environment.CreateCoreWebView2Controller",
                  "cannot create the view window: error " + std::to_string(GetLastError()));
        journalHostWindow(parent, window, "create");
        if (this->scenario->close == CloseMoment::controller) closeHost(parent, "controller");
        // The host's handler is called from a posted task, not from within the creating call. The
        // task captures a bare this, so its id is kept for fail to cancel it.
        completion = postTask([this] { complete(); }, this->scenario->delay);
    }

    HWND parentWindow() const { return parent; }

    void browserProcessEnded() {
        // DestroyWindow runs windowDestroyed before it returns. If creation is still pending, the
        // host's handler therefore gets its E_ABORT here, before the event lists are cleared.
        if (window) DestroyWindow(window);
        for (EventHandlers* list : {&zoomChanged, &moveFocusRequested, &gotFocus, &lostFocus, &acceleratorKeyPressed})
            list->clear();
    }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) override {
        Call call(tracked, "get_IsVisible");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, isVisible)) return call.done(E_POINTER);
        *isVisible = visible;
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) override {
        Call call(tracked, "put_IsVisible");
        // The argument is added to the call's line before the state check, so a refused call
        // carries it too. The other setters do the same.
        call.line().number("isVisible", isVisible);
        if (!call.allowed()) return call.refused();
        visible = isVisible;
        // SW_SHOWNA shows the view without activating it, so making it visible does not move the
        // focus.
        if (window) ShowWindow(window, isVisible ? SW_SHOWNA : SW_HIDE);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
        Call call(tracked, "get_Bounds");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = bounds;
        call.line().rect("bounds", bounds);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
        Call call(tracked, "put_Bounds");
        call.line().rect("bounds", value);
        if (!call.allowed()) return call.refused();
        setBounds(call, value);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override {
        Call call(tracked, "get_ZoomFactor");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = zoom;
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
        Call call(tracked, "put_ZoomFactor");
        call.line().raw("zoomFactor", std::to_string(value));
        if (!call.allowed()) return call.refused();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values; "value <= 0" would be false for NaN and let it through.
        if (!(value > 0)) {
            call.fault("zoom factor must be positive");
            return call.done(E_INVALIDARG);
        }
        zoom = value;
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
        Call call(tracked, "add_ZoomFactorChanged");
        // One list type serves the different handler interfaces by storing them as IUnknown, the
        // base that every COM interface starts with.
        return zoomChanged.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
        Call call(tracked, "remove_ZoomFactorChanged");
        return zoomChanged.remove(call, token);
    }

    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT value, double zoomFactor) override {
        Call call(tracked, "SetBoundsAndZoomFactor");
        call.line().rect("bounds", value).raw("zoomFactor", std::to_string(zoomFactor));
        if (!call.allowed()) return call.refused();
        if (!(zoomFactor > 0)) {
            call.fault("zoom factor must be positive");
            return call.done(E_INVALIDARG);
        }
        // Nothing is stored until the zoom factor has passed its check, so a refused call leaves
        // both the old zoom and the old bounds in place.
        zoom = zoomFactor;
        setBounds(call, value);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        Call call(tracked, "MoveFocus");
        static const char* const names[] = {"programmatic", "next", "previous"};
        // The range check guards the index into names. The enum runs from 0 to 2, so a reason of 3
        // is written as the number "3" and then refused with E_INVALIDARG.
        bool known = reason >= COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC &&
                     reason <= COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS;
        call.line().raw("reason", known ? names[reason] : std::to_string(static_cast<int>(reason)));
        if (!call.allowed()) return call.refused();
        if (!known) {
            call.fault("unknown focus reason");
            return call.done(E_INVALIDARG);
        }
        if (window) SetFocus(window);
        // Read back after SetFocus, so the line shows where the focus really ended up: "view" if
        // the move worked, another word if it did not.
        call.line()
            .raw("focus", relation(GetFocus(), parent, window))
            .raw("foreground", relation(GetForegroundWindow(), parent, window));
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        Call call(tracked, "add_MoveFocusRequested");
        return moveFocusRequested.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override {
        Call call(tracked, "remove_MoveFocusRequested");
        return moveFocusRequested.remove(call, token);
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                           EventRegistrationToken* token) override {
        Call call(tracked, "add_GotFocus");
        return gotFocus.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override {
        Call call(tracked, "remove_GotFocus");
        return gotFocus.remove(call, token);
    }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                            EventRegistrationToken* token) override {
        Call call(tracked, "add_LostFocus");
        return lostFocus.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override {
        Call call(tracked, "remove_LostFocus");
        return lostFocus.remove(call, token);
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        Call call(tracked, "add_AcceleratorKeyPressed");
        return acceleratorKeyPressed.add(call, reinterpret_cast<IUnknown*>(handler), token, nullptr);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
        Call call(tracked, "remove_AcceleratorKeyPressed");
        return acceleratorKeyPressed.remove(call, token);
    }

    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
        Call call(tracked, "get_ParentWindow");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, value)) return call.done(E_POINTER);
        *value = parent;
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override {
        Call call(tracked, "put_ParentWindow");
        call.line().raw("parent", windowText(value));
        if (!call.allowed()) return call.refused();
        // Null is allowed and means no parent. Any other value must be a live window, and a stale
        // handle is refused before the field or the view changes.
        if (value && !IsWindow(value)) return call.done(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
        parent = value;
        // SetParent with null would make the view a child of the desktop. HWND_MESSAGE turns it
        // into a message-only window instead, which stays alive but off the screen until a new
        // parent is set.
        if (window) SetParent(window, value ? value : HWND_MESSAGE);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        Call call(tracked, "NotifyParentWindowPositionChanged");
        if (!call.allowed()) return call.refused();
        RECT rect{};
        // Only records the host's position. The view is a child window placed in client
        // coordinates, so it moves with its host and needs no adjusting.
        if (parent && GetWindowRect(parent, &rect)) call.line().rect("hostRect", rect);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE Close() override {
        Call call(tracked, "Close");
        if (!call.allowed()) return call.refused();
        // Both states turn to closed before the window goes. DestroyWindow calls windowDestroyed
        // synchronously, and a state of pending there would be reported to the host as an aborted
        // creation.
        tracked.state = Tracked::State::closed;
        setWebViewState(view, Tracked::State::closed);
        if (window) DestroyWindow(window);
        return call.done(S_OK);
    }

    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override {
        Call call(tracked, "get_CoreWebView2");
        if (!call.allowed()) return call.refused();
        if (!outPointer(call, coreWebView2)) return call.done(E_POINTER);
        // By COM rules the caller owns the pointer it receives and releases it, so a reference is
        // added for it first.
        addWebViewReference(view);
        *coreWebView2 = asInterface(view);
        call.line().raw("result", "WebView");
        return call.done(S_OK);
    }

private:
    static void registerViewClass() {
        // A class name can be registered once per process, so success is remembered across
        // controllers. After a failure the flag stays false and the next controller tries again.
        static bool registered = false;
        if (registered) return;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = viewProcedure;
        windowClass.hInstance = module();
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)) /* IDC_ARROW */;
        windowClass.lpszClassName = viewClass;
        registered = RegisterClassExW(&windowClass) != 0;
    }

    static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // CreateWindowExW passes the controller as its last argument, and this message brings it
        // in. Storing it here lets later messages find their object. The message still goes on to
        // DefWindowProcW, whose result lets creation proceed.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it.
        auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        // Claims the background is already erased, since WM_PAINT fills the whole invalid area
        // itself; erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            // A plain colour, so that a screenshot shows where the page would be.
            PAINTSTRUCT paint;
            // BeginPaint also marks the area as valid. Without it Windows would keep sending
            // WM_PAINT.
            HDC dc = BeginPaint(window, &paint);
            HBRUSH brush = CreateSolidBrush(viewColour);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            if (controller) controller->windowDestroyed();
            return 0;
        case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
        default: break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Shared by put_Bounds and SetBoundsAndZoomFactor. The rectangle holds edges while MoveWindow
    // wants a size: left 10, top 20, right 810, bottom 620 puts an 800 by 600 view at 10, 20. The
    // bounds are kept even when the window is gone, so get_Bounds still returns them.
    void setBounds(Call& call, const RECT& value) {
        bounds = value;
        RECT client{};
        if (parent && GetClientRect(parent, &client)) call.line().rect("hostClient", client);
        if (window) MoveWindow(window, value.left, value.top, value.right - value.left, value.bottom - value.top, TRUE);
    }

    void complete() {
        // The task is running now, so its id is dropped first; otherwise fail would try to cancel
        // it.
        completion = 0;
        if (tracked.state != Tracked::State::pending) return;
        // A scenario that sets no controller result means success. Only a failing HRESULT takes
        // the failure path.
        HRESULT failure = scenario->controller.value_or(S_OK);
        if (FAILED(failure)) {
            fail(failure, "scenario", true);
            return;
        }
        tracked.state = Tracked::State::ready;
        setWebViewState(view, Tracked::State::ready);
        // The handler moves to a local before the call: the local keeps it alive while it runs,
        // and the empty field means it cannot be called a second time.
        Held<ControllerCompletedHandler> current = handler;
        handler.reset();
        Line("ControllerCompleted").hex("hr", S_OK).raw("result", tracked.type).write();
        // The count covers the time in which the host holds a pointer it was only lent. To keep
        // the controller after Invoke returns, the host must add its own reference.
        ++tracked.lent;
        current->Invoke(S_OK, this);
        --tracked.lent;
        // The handler may have changed or destroyed the parent, so it is checked again before its
        // details are read.
        if (parent && IsWindow(parent)) journalHostWindow(parent, window, "ready");
    }

    // Reports a failed creation to the host's handler, which the double then lets go.
    void fail(HRESULT failure, const char* reason, bool destroyView) {
        // When the window dies before the completion task has run, the task is still waiting and
        // would call complete on this object later.
        if (completion) cancelTask(completion);
        completion = 0;
        tracked.state = Tracked::State::failed;
        setWebViewState(view, Tracked::State::failed);
        Held<ControllerCompletedHandler> current = handler;
        handler.reset();
        Line("ControllerCompleted")
            .hex("hr", static_cast<std::uint32_t>(failure))
            .raw("result", "null")
            .raw("reason", reason)
            .write();
        // By now the state is failed, so the nested windowDestroyed call only logs and does not
        // come back here. windowDestroyed itself passes false, as its window is already being
        // destroyed.
        if (destroyView && window) DestroyWindow(window);
        current->Invoke(failure, nullptr);
    }

    // The view's window is being destroyed, with the host window or by Close.
    void windowDestroyed() {
        // The field is cleared before anything else, so that code reached from here, the host's
        // handler included, does not touch a dying window. The old handle is kept only for the log
        // line.
        HWND gone = window;
        window = nullptr;
        stopPage(view);
        if (tracked.state == Tracked::State::pending) {
            // The runtime reports this before DestroyWindow returns.
            fail(E_ABORT, "parent-destroyed", false);
            return;
        }
        Line("ViewWindowDestroyed").raw("window", windowText(gone)).write();
    }

    std::shared_ptr<const Scenario> scenario;
    HWND parent;
    HWND window = nullptr;
    WebView* view = nullptr;
    Held<ControllerCompletedHandler> handler;
    // Id of the waiting completion task, or 0 when none is waiting.
    UINT_PTR completion = 0;
    // Last bounds set, in the parent's client coordinates. They start empty, like the zero-sized
    // window the constructor creates.
    RECT bounds{};
    BOOL visible = TRUE;
    double zoom = 1.0;
    EventHandlers zoomChanged, moveFocusRequested, gotFocus, lostFocus, acceleratorKeyPressed;
};

Controller* createController(std::shared_ptr<const Scenario> scenario, std::shared_ptr<BrowserProcess> process,
                             HWND parent, ControllerCompletedHandler* handler) {
    return new Controller(std::move(scenario), std::move(process), parent, handler);
}

// The class is defined only in this source file, so code elsewhere works on a Controller pointer
// through these functions.
HWND controllerParent(Controller* controller) { return controller->parentWindow(); }
void endBrowserProcess(Controller* controller) { controller->browserProcessEnded(); }

void journalHostWindow(HWND host, HWND view, const char* moment) {
    wchar_t className[256] = {};
    GetClassNameW(host, className, 256);
    int length = GetWindowTextLengthW(host);
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    // The buffer has room for the terminating null, and the title is then cut to the count really
    // copied. For "Demo" the length is 4, the buffer 5 and the final size 4 again.
    title.resize(static_cast<std::size_t>(GetWindowTextW(host, title.data(), length + 1)));
    RECT windowRect{}, clientRect{};
    GetWindowRect(host, &windowRect);
    GetClientRect(host, &clientRect);
    // These are the icons of the window class. An icon given to the single window with WM_SETICON
    // does not show up here.
    auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(host, GCLP_HICON));
    auto smallIcon = reinterpret_cast<HICON>(GetClassLongPtrW(host, GCLP_HICONSM));
    std::string iconPixels = iconSize(icon);
    std::string systemIcon = size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    // Two missing icons do not count as the same icon, hence the null test beside the handle
    // comparison. The system size test compares text, so "none" or "invalid" gives false.
    Line("HostWindow")
        .raw("at", moment)
        .raw("window", windowText(host))
        .text("class", className)
        .text("title", title)
        .rect("rect", windowRect)
        .rect("client", clientRect)
        .hex("style", static_cast<std::uint32_t>(GetWindowLongPtrW(host, GWL_STYLE)))
        .hex("exstyle", static_cast<std::uint32_t>(GetWindowLongPtrW(host, GWL_EXSTYLE)))
        .flag("visible", IsWindowVisible(host))
        .flag("iconIsSmallIcon", icon != nullptr && icon == smallIcon)
        .raw("icon", iconPixels)
        .raw("smallIcon", iconSize(smallIcon))
        .raw("systemIcon", systemIcon)
        .flag("iconIsSystemSize", iconPixels == systemIcon)
        .raw("screen", size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)))
        .raw("focus", relation(GetFocus(), host, view))
        .raw("foreground", relation(GetForegroundWindow(), host, view))
        .raw("active", relation(GetActiveWindow(), host, view))
        .write();
}

// Returns the first visible top-level window of the calling thread that is not one of the double's
// own, or null if there is none. It must therefore run on the host's window thread.
HWND findHostWindow() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            // TRUE goes on to the next window and FALSE ends the search. The 13 is the length of
            // the prefix, so any class name that starts with it is skipped.
            if (!IsWindowVisible(window) || wcsncmp(className, L"MirvaneDouble", 13) == 0) return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void closeHost(HWND host, const char* moment) {
    Line("CloseHost").raw("at", moment).raw("window", windowText(host)).write();
    // Posted, not sent, so the host closes from its own message loop after the current call has
    // returned. A null host is only logged, since PostMessageW would put the message on the
    // thread's queue with no window.
    if (host) PostMessageW(host, WM_CLOSE, 0, 0);
}

}  // namespace webview2double
