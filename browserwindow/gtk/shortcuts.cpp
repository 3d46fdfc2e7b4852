#include "browserwindow/gtk/shortcuts.h"

#include "browserwindow/gtk/findbar.h"
#include "browserwindow/gtk/printing.h"
#include "browserwindow/hostrules/zoom.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace {

void zoomIn(WebKitWebView* view) {
    webkit_web_view_set_zoom_level(view, zoomedIn(webkit_web_view_get_zoom_level(view)));
}
void zoomOut(WebKitWebView* view) {
    webkit_web_view_set_zoom_level(view, zoomedOut(webkit_web_view_get_zoom_level(view)));
}

struct Key {
    const char* triggers;  // as gtk_shortcut_trigger_parse_string reads them
    void (*action)(WebKitWebView*);
};

// Ctrl+Shift+= arrives as <Control>plus. The inspector's keys are left to the engine, which
// does nothing with them while developer tools are off.
const Key keys[] = {
    {"F5|<Control>r", webkit_web_view_reload},
    {"<Shift>F5|<Control><Shift>r", webkit_web_view_reload_bypass_cache},
    {"<Control>plus|<Control>equal|<Control>KP_Add", zoomIn},
    {"<Control>minus|<Control>KP_Subtract", zoomOut},
    {"<Control>0|<Control>KP_0", [](WebKitWebView* view) { webkit_web_view_set_zoom_level(view, 1.0); }},
    {"<Control>f", openFindBar},
    {"F3", [](WebKitWebView* view) { findAgain(view, false); }},
    {"<Shift>F3", [](WebKitWebView* view) { findAgain(view, true); }},
    {"<Control>p", printPage},
};

// The engine keeps Alt+Left and Alt+Right from the window whether or not the page wants them
// (it scrolls with arrows), so the page goes through its history itself, once its own
// listeners have had the key and left it. In every frame: keys go to the focused one.
constexpr const char* historyKeysScript = R"(addEventListener("keydown", event => {
    const step = {ArrowLeft: -1, ArrowRight: 1}[event.key];
    if (!step || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
    setTimeout(() => { if (!event.defaultPrevented) history.go(step); });
}, true);)";

// A world of its own, so that the host's own world stays in top-level documents alone.
constexpr const char* historyKeysWorld = "mirvane-keys";

// Views opened by a page share its content manager: the script goes into each manager once.
void addHistoryKeys(WebKitUserContentManager* content) {
    if (g_object_get_data(G_OBJECT(content), historyKeysWorld)) return;
    g_object_set_data(G_OBJECT(content), historyKeysWorld, GINT_TO_POINTER(1));
    WebKitUserScript* script =
        webkit_user_script_new_for_world(historyKeysScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, historyKeysWorld, nullptr,
                                         nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

void addBrowserKeys(WebKitWebView* view) {
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view));
    // In the bubble phase: the view hands a key event on only once the page has left it (no
    // preventDefault), so a key the page keeps never gets here.
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
    for (const Key& key : keys) {
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget* overlay, GVariant*, gpointer key) -> gboolean {
                static_cast<const Key*>(key)->action(WEBKIT_WEB_VIEW(gtk_overlay_get_child(GTK_OVERLAY(overlay))));
                return TRUE;
            },
            const_cast<Key*>(&key), nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key.triggers), action));
    }
    gtk_widget_add_controller(overlay, shortcuts);
    addHistoryKeys(webkit_web_view_get_user_content_manager(view));

    // The mouse's back and forward buttons. The view never hands button presses on, so these
    // are taken before it: the page does not see them.
    for (guint button : {8u, 9u}) {
        GtkGesture* click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), button);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
        g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGesture* click, int, double, double, WebKitWebView* view) {
                             gtk_gesture_set_state(click, GTK_EVENT_SEQUENCE_CLAIMED);
                             if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(click)) == 8)
                                 webkit_web_view_go_back(view);
                             else
                                 webkit_web_view_go_forward(view);
                         }),
                         view);
        gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(click));
    }

    // Ctrl + wheel zooms, a step per notch (a touchpad's smooth scrolling added up into notches);
    // like keys, only the wheel events the page has left.
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    g_signal_connect(wheel, "scroll",
                     G_CALLBACK(+[](GtkEventController* wheel, double, double dy, WebKitWebView* view) -> gboolean {
                         if (!(gtk_event_controller_get_current_event_state(wheel) & GDK_CONTROL_MASK) || dy == 0)
                             return FALSE;
                         (dy < 0 ? zoomIn : zoomOut)(view);
                         return TRUE;
                     }),
                     view);
    gtk_widget_add_controller(overlay, wheel);
}
