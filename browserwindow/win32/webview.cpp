// The browser view on top of Microsoft Edge WebView2: environment, then controller, then
// the page's events, all delivered on the UI thread while it pumps messages.
#include "browserwindow/bridge.h"
#include "browserwindow/browserwindow.h"
#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/loader.h"
#include "browserwindow/win32/webview2.h"
#include "support/log.h"
#include "support/wide.h"

#include <atomic>
#include <cstdlib>

namespace {

// Ends the process at once: nothing of the program runs after a fatal failure.
[[noreturn]] void fail(const std::string& line) {
    logLine(line);
    std::_Exit(1);
}

class WebView final : public EmbeddedView {
public:
    WebView(std::string profileFolder, MessageHandler messageHandler)
        : profileFolder(std::move(profileFolder)), messageHandler(std::move(messageHandler)) {}

    bool embed(NativeWindow window) override {
        parent = window;
        HRESULT result = findLoader()(nullptr, toWide(profileFolder).c_str(), nullptr, environmentCompleted);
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

        addStartupScript(std::string(startupScript));
        return true;
    }

    void resize() override {
        if (!controller) return;
        RECT bounds;
        GetClientRect(parent, &bounds);
        controller->put_Bounds(bounds);
    }

    void focus() override {
        if (controller)
            controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        else
            focusPending = true;
    }

    void notifyMoved() override {
        if (controller) controller->NotifyParentWindowPositionChanged();
    }

    void navigate(const std::string& address) override { core->Navigate(toWide(address).c_str()); }

    void executeScript(const std::string& script) override {
        core->ExecuteScript(toWide(script).c_str(), nullptr);
    }

    void addStartupScript(const std::string& script) override {
        core->AddScriptToExecuteOnDocumentCreated(toWide(script).c_str(), nullptr);
    }

    void applySettings(bool developerTools) override {
        ICoreWebView2Settings* settings = nullptr;
        HRESULT result = core->get_Settings(&settings);
        if (FAILED(result)) fail("Reading the view settings failed with " + hex8(result));
        result = settings->put_AreDefaultContextMenusEnabled(developerTools);
        if (FAILED(result)) fail("Setting the default context menus failed with " + hex8(result));
        result = settings->put_AreDevToolsEnabled(developerTools);
        if (FAILED(result)) fail("Setting the developer tools failed with " + hex8(result));
    }

private:
    HWND parent = nullptr;
    std::string profileFolder;
    bool focusPending = false;
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2* core = nullptr;
    std::atomic<bool> ready{false};
    MessageHandler messageHandler;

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
                ready = true;
                if (focusPending) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                return S_OK;
            });

    ICoreWebView2WebMessageReceivedEventHandler* messageReceived =
        makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR text = nullptr;
                args->TryGetWebMessageAsString(&text);  // stays null for a message that is not a string
                if (messageHandler) messageHandler(toUtf8(text));
                // Every message is echoed to the page; one that was not a string comes back empty.
                sender->PostWebMessageAsString(text ? text : L"");
                CoTaskMemFree(text);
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

} // namespace

std::unique_ptr<EmbeddedView> createWebView(const BrowserWindowSettings& settings, MessageHandler messageHandler) {
    return std::make_unique<WebView>(settings.profileFolder, std::move(messageHandler));
}
