// The browser view on top of WebKitGTK: a web view on a persistent network session in the
// profile folders, the page shim that gives pages WebView2's message API, and recovery when
// the page's web process ends.
#include "browserwindow/bridge.h"
#include "browserwindow/browserwindow.h"
#include "browserwindow/gtk/errorpage.h"
#include "browserwindow/gtk/pageshim.h"
#include "browserwindow/jsonstring.h"
#include "support/log.h"
#include "support/ratelimit.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Adds `source` to every top-level document, before its own scripts, in `world` (null: the
// page's own world).
void addUserScript(WebKitUserContentManager* content, std::string_view source, const char* world) {
    std::string text(source);
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

const char* describe(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    default: return "was ended";
    }
}

class WebView final : public EmbeddedView {
public:
    WebView(const BrowserWindowSettings& settings, MessageHandler messageHandler)
        : profileFolder(settings.profileFolder), cacheFolder(settings.cacheFolder),
          messageHandler(std::move(messageHandler)) {}

    bool embed(NativeWindow window) override {
        WebKitNetworkSession* session = createSession();

        content = webkit_user_content_manager_new();
        g_signal_connect(content, (std::string("script-message-received::") + messageChannel).c_str(),
                         G_CALLBACK(messageReceived), this);
        webkit_user_content_manager_register_script_message_handler(content, messageChannel, hostWorld);
        addUserScript(content, hostRelayScript, hostWorld);
        addUserScript(content, pageShimScript, nullptr);

        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                            "user-content-manager", content, nullptr));
        g_object_unref(session);  // the view holds what it needs
        g_signal_connect_swapped(view, "context-menu", G_CALLBACK(+[](WebView* self) -> gboolean {
                                     return !self->contextMenus;  // true: handled, nothing shown
                                 }),
                                 this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(webProcessTerminated), this);
        // Permission requests are left to the engine's own default answer.

        // The page fills the window; panels of the host (downloads, find) float over it.
        GtkWidget* overlay = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
        gtk_window_set_child(window, overlay);
        showErrorPages(view);
        if (focusPending) gtk_widget_grab_focus(GTK_WIDGET(view));
        addStartupScript(std::string(startupScript));
        return true;
    }

    // GTK sizes the view with its window and tells it when the window moves.
    void resize() override {}
    void notifyMoved() override {}

    void focus() override {
        if (view)
            gtk_widget_grab_focus(GTK_WIDGET(view));
        else
            focusPending = true;
    }

    void navigate(const std::string& address) override { webkit_web_view_load_uri(view, address.c_str()); }

    // Scripts run in the order they are asked for, each on its own: one that throws stops only
    // itself (they are the program's own, and always parse). Those asked for in one turn of the
    // main loop (a message's echo, then the replies of the tasks that turn runs) reach the web
    // process as one script: each trip there and back costs far more than running the scripts,
    // and with one trip per request instead of two the bridge answers about a third faster.
    void executeScript(const std::string& script) override {
        if (pendingScripts.empty())
            g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer self) {
                static_cast<WebView*>(self)->runPendingScripts();
                return G_SOURCE_REMOVE;
            }, this, nullptr);
        pendingScripts += "try{";
        pendingScripts += script;
        pendingScripts += "\n}catch(e){}";
    }

    void addStartupScript(const std::string& script) override { addUserScript(content, script, nullptr); }

    void applySettings(bool developerTools) override {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), developerTools);
        contextMenus = developerTools;
    }

private:
    // A session that keeps cookies and site data in the profile folder. Without the folder
    // (it could not be created) the engine's sandbox cannot start the page's process, so the
    // session then keeps nothing rather than failing.
    WebKitNetworkSession* createSession() {
        if (!g_file_test(profileFolder.c_str(), G_FILE_TEST_IS_DIR)) return webkit_network_session_new_ephemeral();
        WebKitNetworkSession* session = webkit_network_session_new(profileFolder.c_str(), cacheFolder.c_str());
        g_autofree char* cookies = g_build_filename(profileFolder.c_str(), "cookies.sqlite", nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies,
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        return session;
    }

    std::string profileFolder;
    std::string cacheFolder;
    MessageHandler messageHandler;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    bool focusPending = false;
    bool contextMenus = false;
    RateLimit reloads{3, 60s};
    std::string pendingScripts;

    void runPendingScripts() {
        std::string scripts = std::move(pendingScripts);
        pendingScripts.clear();
        webkit_web_view_evaluate_javascript(view, scripts.data(), static_cast<gssize>(scripts.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    static void messageReceived(WebKitUserContentManager*, JSCValue* value, WebView* self) {
        std::string literal;
        if (jsc_value_is_string(value)) {
            g_autofree char* text = jsc_value_to_string(value);
            literal = text;
        }
        // Not a string literal (a message that was not a string): no text, as with WebView2.
        std::string text;
        if (!decodeJsonString(literal, text)) literal = "\"\"";
        if (self->messageHandler) self->messageHandler(text);
        // Every message is echoed to the page, after the handler has run.
        self->executeScript(echoScript(literal));
    }

    static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebView* self) {
        std::string what = std::string("The page's web process ") + describe(reason);
        if (!self->reloads.allow()) {
            logLine(what + " again, after 3 reloads within a minute; the page is left as it is");
            return;
        }
        logLine(what + "; reloading the page");
        webkit_web_view_reload(view);
    }
};

} // namespace

std::unique_ptr<EmbeddedView> createWebView(const BrowserWindowSettings& settings, MessageHandler messageHandler) {
    return std::make_unique<WebView>(settings, std::move(messageHandler));
}
