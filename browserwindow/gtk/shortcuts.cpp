#include "browserwindow/gtk/shortcuts.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace {

struct Key {
    const char* triggers;  // as gtk_shortcut_trigger_parse_string reads them
    const char* action;    // the window's (pageactions.h) or the application's
};

// Ctrl+Shift+= arrives as <Control>plus. The inspector's keys are left to the engine, which
// does nothing with them while developer tools are off. A key whose action is disabled (Escape
// while nothing loads) goes on to the window.
const Key keys[] = {
    {"F5|<Control>r", "win.reload"},
    {"<Shift>F5|<Control><Shift>r", "win.reload-bypass-cache"},
    {"Escape", "win.stop"},
    {"<Control>plus|<Control>equal|<Control>KP_Add", "win.zoom-in"},
    {"<Control>minus|<Control>KP_Subtract", "win.zoom-out"},
    {"<Control>0|<Control>KP_0", "win.zoom-reset"},
    {"<Control>f", "win.find"},
    {"F3", "win.find-next"},
    {"<Shift>F3", "win.find-previous"},
    {"<Control>p", "win.print"},
    {"<Control>question", "app.shortcuts"},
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
    for (const Key& key : keys)
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key.triggers),
                                                              gtk_named_action_new(key.action)));
    gtk_widget_add_controller(overlay, shortcuts);
    addHistoryKeys(webkit_web_view_get_user_content_manager(view));

    // The mouse's back and forward buttons. The view never hands button presses on, so these
    // are taken before it: the page does not see them.
    for (guint button : {8u, 9u}) {
        GtkGesture* click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), button);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
        g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGesture* click, int, double, double, GtkWidget* overlay) {
                             gtk_gesture_set_state(click, GTK_EVENT_SEQUENCE_CLAIMED);
                             bool back = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(click)) == 8;
                             gtk_widget_activate_action(overlay, back ? "win.back" : "win.forward", nullptr);
                         }),
                         overlay);
        gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(click));
    }

    // Ctrl + wheel zooms, a step per notch (a touchpad's smooth scrolling added up into notches);
    // like keys, only the wheel events the page has left.
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    g_signal_connect(wheel, "scroll",
                     G_CALLBACK(+[](GtkEventController* wheel, double, double dy, GtkWidget* overlay) -> gboolean {
                         if (!(gtk_event_controller_get_current_event_state(wheel) & GDK_CONTROL_MASK) || dy == 0)
                             return FALSE;
                         return gtk_widget_activate_action(overlay, dy < 0 ? "win.zoom-in" : "win.zoom-out", nullptr);
                     }),
                     overlay);
    gtk_widget_add_controller(overlay, wheel);
}
