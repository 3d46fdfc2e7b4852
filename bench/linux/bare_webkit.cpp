// The Linux edition's yardstick: the least a GTK 4 program does to show a page in WebKitGTK
// and answer its script messages. One window, one web view on the engine's default network
// session, and a script-message handler "bare" that answers each request at once: the page
// posts a request's id, the handler resolves window._rpc[id] with null, as Mirvane's replies do.
// Usage: bare_webkit ADDRESS
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

void answer(WebKitUserContentManager*, JSCValue* message, WebKitWebView* view) {
    int id = jsc_value_to_int32(message);
    char script[80];
    int length =
        std::snprintf(script, sizeof script, "window._rpc[%d].resolve(null); window._rpc[%d] = undefined", id, id);
    webkit_web_view_evaluate_javascript(view, script, length, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    gtk_init();

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(answer), view);
    webkit_user_content_manager_register_script_message_handler(content, "bare", nullptr);

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "bare");
    gtk_window_set_default_size(window, 1200, 820);
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    webkit_web_view_load_uri(view, argv[1]);

    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    g_main_loop_run(loop);
    return 0;
}
