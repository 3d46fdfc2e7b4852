// The main window's view on top of WebKitGTK: a web view on a persistent network session in the
// profile folders, the page shim that gives pages WebView2's message API and the relay to the
// host, switched on for this view alone, and recovery when the page's web process ends.
#include "browserwindow/gtk/downloads.h"
#include "browserwindow/gtk/enginesettings.h"
#include "browserwindow/gtk/errorpage.h"
#include "browserwindow/gtk/headerbar.h"
#include "browserwindow/gtk/pageshim.h"
#include "browserwindow/gtk/sitedata.h"
#include "browserwindow/gtk/view.h"
#include "browserwindow/jsonstring.h"
#include "browserwindow/pageview.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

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

class WebView final : public PageView {
public:
    WebView(const BrowserWindowSettings& settings, MessageHandler messageHandler)
        : PageView(std::move(messageHandler)),
          profileFolder(settings.profileFolder),
          cacheFolder(settings.cacheFolder) {}

    bool embed(NativeWindow window) override {
        WebKitNetworkSession* session = createSession();
        keepDownloads(session);  // the one session: popups share it

        // Popups share this content manager with the view that opened them (the engine gives
        // related views their opener's), and with it the relay: it passes messages on only in
        // documents of this view, where the host switches it on.
        content = webkit_user_content_manager_new();
        g_signal_connect(content, (std::string("script-message-received::") + messageChannel).c_str(),
                         G_CALLBACK(messageReceived), this);
        webkit_user_content_manager_register_script_message_handler(content, messageChannel, hostWorld);
        addUserScript(content, hostRelayScript, hostWorld);
        addUserScript(content, pageShimScript, nullptr);

        g_autoptr(WebKitSettings) settings = webkit_settings_new();
        applyPageSettings(settings);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                            content, "settings", settings, nullptr));
        g_object_unref(session);  // the view holds what it needs
        useUsersLanguages(webkit_web_view_get_context(view));
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(webProcessTerminated), this);
        // The view goes with its window: nothing is sent to it from then on.
        g_signal_connect_swapped(view, "destroy", G_CALLBACK(+[](WebView* self) { self->forgetView(); }), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), nullptr);
        setUpView(window, view);
        addMainHeaderBar(window, view, startAddress);
        viewCreated();
        if (!startAddress.empty()) webkit_web_view_load_uri(view, startAddress.c_str());
        return true;
    }

    // GTK sizes the view with its window and tells it when the window moves.
    void resize() override {}
    void notifyMoved() override {}

    // The window is built when the application is activated; the address waits for it.
    void navigate(const std::string& address) override {
        startAddress = address;
        if (view) webkit_web_view_load_uri(view, address.c_str());
    }

    // Scripts run in the order they are asked for, each on its own: one that throws stops only
    // itself (they are the program's own, and always parse). Those asked for in one turn of the
    // main loop (a message's echo, then the replies of the tasks that turn runs) reach the web
    // process as one script: each trip there and back costs far more than running the scripts,
    // and with one trip per request instead of two the bridge answers about a third faster.
    void executeScript(const std::string& script) override {
        if (!view) return;  // its window is gone, and the page with it
        if (pendingScripts.empty())
            pendingRun = g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer self) {
                    static_cast<WebView*>(self)->pendingRun = 0;
                    static_cast<WebView*>(self)->runPendingScripts();
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
        pendingScripts += "try{";
        pendingScripts += script;
        pendingScripts += "\n}catch(e){}";
    }

    void addStartupScript(const std::string& script) override { addUserScript(content, script, nullptr); }

    void applySettings(bool developerTools) override {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), developerTools);
    }

private:
    bool viewExists() const override { return view; }
    void focusView() override { gtk_widget_grab_focus(GTK_WIDGET(view)); }

    // A session that keeps cookies and what pages store in the profile folder, and the HTTP cache
    // in the cache folder. Without the profile folder (it could not be created) the engine's
    // sandbox cannot start the page's process, so the session then keeps nothing rather than failing.
    WebKitNetworkSession* createSession() {
        if (!g_file_test(profileFolder.c_str(), G_FILE_TEST_IS_DIR)) return webkit_network_session_new_ephemeral();
        keepCacheStorageInProfile(profileFolder, cacheFolder);
        WebKitNetworkSession* session = webkit_network_session_new(profileFolder.c_str(), cacheFolder.c_str());
        g_autofree char* cookies = g_build_filename(profileFolder.c_str(), "cookies.sqlite", nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies,
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        return session;
    }

    std::string profileFolder;
    std::string cacheFolder;
    std::string startAddress;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    std::string pendingScripts;
    guint pendingRun = 0;  // the idle callback that sends them

    void forgetView() {
        view = nullptr;
        pendingScripts.clear();
        g_clear_handle_id(&pendingRun, g_source_remove);
    }

    void runPendingScripts() {
        std::string scripts = std::move(pendingScripts);
        pendingScripts.clear();
        webkit_web_view_evaluate_javascript(view, scripts.data(), static_cast<gssize>(scripts.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    // Each document of this view gets its relay switched on, from the host's own world, which
    // no page script can reach.
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        webkit_web_view_evaluate_javascript(view, relayOnScript.data(), static_cast<gssize>(relayOnScript.size()),
                                            hostWorld, nullptr, nullptr, nullptr, nullptr);
    }

    // Messages come as JSON string literals (see pageshim.h); anything else was not a string.
    static void messageReceived(WebKitUserContentManager*, JSCValue* value, WebView* self) {
        g_autofree char* literal = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        std::string text;
        const char* posted = literal && decodeJsonString(literal, text) ? literal : nullptr;
        self->received(text, posted, "\"\"", [self](const char* echo) { self->executeScript(echoScript(echo)); });
    }

    static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebView* self) {
        if (self->reloadAfterRenderProcessEnded(describe(reason))) {
            webkit_web_view_reload(view);
            return;
        }
        // Past the limit the window says so, with a way back, instead of the dead page's picture.
        const char* uri = webkit_web_view_get_uri(view);
        showStoppedPage(view, uri && *uri ? uri : self->startAddress);
    }
};

}  // namespace

std::unique_ptr<EmbeddedView> createWebView(const BrowserWindowSettings& settings, MessageHandler messageHandler) {
    return std::make_unique<WebView>(settings, std::move(messageHandler));
}
