// The browser view on top of Microsoft Edge WebView2: environment, then controller, then
// the page's events, all delivered on the UI thread while it pumps messages. When the
// runtime's browser process ends, the view is built again in the same window.
#include "browserwindow/pageview.h"
#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/loader.h"
#include "browserwindow/win32/webview2.h"
#include "support/log.h"
#include "support/ratelimit.h"
#include "support/wide.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

// Ends the process at once: nothing of the program runs after a fatal failure.
[[noreturn]] void fail(const std::string& line) {
    logLine(line);
    std::_Exit(1);
}

// How often in a minute the view is rebuilt after the runtime's browser process ended; a
// browser that keeps failing beyond that ends the program.
constexpr std::size_t recoveriesPerMinute = 3;

// The log line for a failure the runtime recovers from by itself.
std::string failureLine(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED: return "A frame's render process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED: return "A utility process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED: return "The sandbox helper process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED: return "The GPU process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED: return "A plug-in process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED: return "The plug-in broker process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED: return "A browser process exited";
    default: return "A browser process failed (kind " + std::to_string(static_cast<int>(kind)) + ")";
    }
}

class WebView final : public PageView {
public:
    WebView(std::string profileFolder, MessageHandler messageHandler)
        : PageView(std::move(messageHandler)), profileFolder(std::move(profileFolder)) {}

    bool embed(NativeWindow window) override {
        parent = window;
        createEnvironment = findLoader();
        HRESULT result = createEnvironment(nullptr, toWide(profileFolder).c_str(), nullptr, environmentCompleted);
        if (result != S_OK) {
            logLine("Result: " + hex8(result));
            return false;
        }

        MSG message;
        while (!ready) {
            if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The window was closed before the view existed: the user is done, quietly.
        if (!ready) std::_Exit(0);
        return true;
    }

    void resize() override {
        if (!controller) return;
        RECT bounds;
        GetClientRect(parent, &bounds);
        controller->put_Bounds(bounds);
    }

    void notifyMoved() override {
        if (controller) controller->NotifyParentWindowPositionChanged();
    }

    void navigate(const std::string& address) override {
        startAddress = address;
        core->Navigate(toWide(address).c_str());
    }

    // A reply queued for the page of a view that has since died has nobody to go to.
    void executeScript(const std::string& script) override {
        if (core) core->ExecuteScript(toWide(script).c_str(), nullptr);
    }

    void addStartupScript(const std::string& script) override {
        core->AddScriptToExecuteOnDocumentCreated(toWide(script).c_str(), nullptr);
    }

    void applySettings(bool developerTools) override {
        this->developerTools = developerTools;
        HRESULT result = core->get_Settings(&settings);
        if (FAILED(result)) fail("Reading the view settings failed with " + hex8(result));
        result = settings->put_AreDefaultContextMenusEnabled(developerTools);
        if (FAILED(result)) fail("Setting the default context menus failed with " + hex8(result));
        result = settings->put_AreDevToolsEnabled(developerTools);
        if (FAILED(result)) fail("Setting the developer tools failed with " + hex8(result));
    }

private:
    bool viewExists() const override { return controller; }
    void focusView() override { controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

    // The browser process is gone, and the view with it: a new one in the same window, made as
    // the first one was (same loader, profile folder, handlers), then the start page again.
    void rebuild() {
        if (!rebuilds.allow())
            fail("The browser process exited again after " + std::to_string(recoveriesPerMinute) +
                 " rebuilds within a minute; giving up");
        logLine("The browser process exited; rebuilding the view");
        // The old objects are dead; all that is left to do with them is to let go.
        for (IUnknown* dead : std::initializer_list<IUnknown*>{settings, core, controller, environment})
            if (dead) dead->Release();
        settings = nullptr;
        core = nullptr;
        controller = nullptr;
        environment = nullptr;
        // The page had the keyboard if the window was active; the new page gets it back.
        if (GetActiveWindow() == parent) focusPending = true;
        rebuilding = true;
        HRESULT result = createEnvironment(nullptr, toWide(profileFolder).c_str(), nullptr, environmentCompleted);
        if (result != S_OK) fail("Creating environment failed with " + hex8(result));
    }

    // What the window and the launcher did with the first view, in the same order.
    void restore() {
        rebuilding = false;
        resize();
        applySettings(developerTools);
        navigate(startAddress);
    }

    HWND parent = nullptr;
    std::string profileFolder;
    CreateCoreWebView2EnvironmentWithOptionsFunction createEnvironment = nullptr;
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2* core = nullptr;
    ICoreWebView2Settings* settings = nullptr;
    std::atomic<bool> ready{false};
    // What a rebuilt view needs again.
    bool developerTools = false;
    std::string startAddress;
    bool rebuilding = false;
    RateLimit rebuilds{recoveriesPerMinute, std::chrono::minutes(1)};

    // The handlers live as long as the process: their one reference is never released.
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCompleted =
        makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* created) {
                if (FAILED(result) || !created) fail("Creating environment failed with " + hex8(result));
                environment = created;
                environment->AddRef();
                environment->CreateCoreWebView2Controller(parent, controllerCompleted);
                return S_OK;
            });

    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerCompleted =
        makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Controller* created) {
                // The runtime aborts creation when the window goes away under it (it is hidden
                // while being destroyed); the quit message that follows ends the wait.
                if (result == E_ABORT && !IsWindowVisible(parent)) return S_OK;
                if (FAILED(result) || !created) fail("Creating controller failed with " + hex8(result));
                controller = created;
                controller->AddRef();
                result = controller->get_CoreWebView2(&core);  // the getter's reference is ours
                if (FAILED(result)) fail("Creating controller failed with " + hex8(result));
                EventRegistrationToken token;
                core->add_WebMessageReceived(messageReceived, &token);
                core->add_PermissionRequested(permissionRequested, &token);
                core->add_ProcessFailed(processFailed, &token);
                ready = true;
                viewCreated();
                if (rebuilding) restore();
                return S_OK;
            });

    ICoreWebView2WebMessageReceivedEventHandler* messageReceived =
        makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR text = nullptr;
                args->TryGetWebMessageAsString(&text);  // stays null for a message that is not a string
                received(toUtf8(text), static_cast<const wchar_t*>(text), L"",
                         [sender](const wchar_t* echo) { sender->PostWebMessageAsString(echo); });
                CoTaskMemFree(text);
                return S_OK;
            });

    // What the runtime's reference advises for each kind; kinds newer than the program are
    // only logged.
    ICoreWebView2ProcessFailedEventHandler* processFailed = makeHandler<ICoreWebView2ProcessFailedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            args->get_ProcessFailedKind(&kind);
            switch (kind) {
            case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: rebuild(); break;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                if (reloadAfterRenderProcessEnded("exited")) core->Reload();
                break;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                // Reloading would throw away what the user is doing; the event repeats while it lasts.
                logLine("The page's render process is not responding");
                break;
            default: logLine(failureLine(kind)); break;
            }
            return S_OK;
        });

    // The runtime's own policy and prompts decide every permission.
    ICoreWebView2PermissionRequestedEventHandler* permissionRequested =
        makeHandler<ICoreWebView2PermissionRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                args->put_State(COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
                return S_OK;
            });
};

}  // namespace

std::unique_ptr<EmbeddedView> createWebView(const BrowserWindowSettings& settings, MessageHandler messageHandler) {
    return std::make_unique<WebView>(settings.profileFolder, std::move(messageHandler));
}
