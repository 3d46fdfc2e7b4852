/*
 * Turns one table of names and functions into window actions, and keeps back, forward and stop
 * enabled or disabled as the view's state changes. Activating an action leads to run, which finds
 * the table row by the action's name and calls its function on the view.
 */
#include "browserwindow/gtk/pageactions.h"

#include "browserwindow/gtk/findbar.h"
#include "browserwindow/gtk/printing.h"
#include "browserwindow/hostrules/zoom.h"

namespace {

void zoomIn(WebKitWebView* view) {
    webkit_web_view_set_zoom_level(view, zoomedIn(webkit_web_view_get_zoom_level(view)));
}
void zoomOut(WebKitWebView* view) {
    webkit_web_view_set_zoom_level(view, zoomedOut(webkit_web_view_get_zoom_level(view)));
}

struct PageAction {
    const char* name;
    void (*run)(WebKitWebView*);
};

// A new row is enough for a new command, since addPageActions and run both walk this table. Names
// must differ: run does not stop at the first match.
const PageAction pageActions[] = {
    {"back", webkit_web_view_go_back},
    {"forward", webkit_web_view_go_forward},
    {"reload", webkit_web_view_reload},
    {"reload-bypass-cache", webkit_web_view_reload_bypass_cache},
    {"stop", webkit_web_view_stop_loading},
    {"zoom-in", zoomIn},
    {"zoom-out", zoomOut},
    {"zoom-reset", [](WebKitWebView* view) { webkit_web_view_set_zoom_level(view, 1.0); }},
    {"find", openFindBar},
    {"find-next", [](WebKitWebView* view) { findAgain(view, false); }},
    {"find-previous", [](WebKitWebView* view) { findAgain(view, true); }},
    {"print", printPage},
};

// Does nothing while the view is outside a window or the window lacks the action, and the state is
// not kept for later.
void enable(WebKitWebView* view, const char* name, bool enabled) {
    // The window's actions, while the view is in it.
    GtkRoot* window = gtk_widget_get_root(GTK_WIDGET(view));
    GAction* action = G_IS_ACTION_MAP(window) ? g_action_map_lookup_action(G_ACTION_MAP(window), name) : nullptr;
    if (action) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
}

void followHistory(WebKitWebView* view) {
    enable(view, "back", webkit_web_view_can_go_back(view));
    enable(view, "forward", webkit_web_view_can_go_forward(view));
}

void followLoading(WebKitWebView* view) { enable(view, "stop", webkit_web_view_is_loading(view)); }

void run(GSimpleAction* action, GVariant*, WebKitWebView* view) {
    for (const PageAction& each : pageActions)
        if (g_str_equal(each.name, g_action_get_name(G_ACTION(action)))) each.run(view);
}

}  // namespace

void addPageActions(GtkWindow* window, WebKitWebView* view) {
    for (const PageAction& each : pageActions) {
        // The window's action map takes its own reference, so this one can go at the end of each
        // round.
        g_autoptr(GSimpleAction) action = g_simple_action_new(each.name, nullptr);
        // The actions go with the window, the view with it.
        g_signal_connect(action, "activate", G_CALLBACK(run), view);
        g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    }
    // Sets the starting states, after the loop because enable looks the actions up by name. The
    // view must already be in the window.
    followHistory(view);
    followLoading(view);
    // The signal comes from the list, so the arguments are swapped to hand followHistory the view.
    g_signal_connect_object(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(followHistory), view,
                            G_CONNECT_SWAPPED);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(followLoading), nullptr);
}
