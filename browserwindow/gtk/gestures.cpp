/*
 * Counts the user's presses in a view with two event controllers that watch in the capture phase
 * and let each event through. The counter is kept as data on the view and freed with it, so
 * countGestures() must run before gesturesIn(), which dereferences what it finds there.
 */
#include "browserwindow/gtk/gestures.h"

#include <gtk/gtk.h>

namespace {

constexpr const char* gesturesKey = "mirvane-gestures";

gboolean keyPressed(GtkEventControllerKey* keys, guint key, guint, GdkModifierType, WebKitWebView* view) {
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
    // Ctrl+P counts once: the press of Ctrl is a modifier's and is skipped, the P is not.
    if (key != GDK_KEY_Escape && !(event && gdk_key_event_is_modifier(event))) gesturesIn(view).gesture();
    return false;  // the key goes on to the page
}

}  // namespace

void countGestures(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), gesturesKey, new Gestures,
                           [](gpointer gestures) { delete static_cast<Gestures*>(gestures); });
    // In the capture phase, and claiming nothing: the view gets every event as before, after this.
    GtkGesture* click = gtk_gesture_click_new();
    // 0 listens to every button; the default is the primary one alone.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(click, "pressed", G_CALLBACK(+[](WebKitWebView* view) { gesturesIn(view).gesture(); }),
                             view);
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), view);
    gtk_widget_add_controller(GTK_WIDGET(view), keys);
}

Gestures& gesturesIn(WebKitWebView* view) {
    return *static_cast<Gestures*>(g_object_get_data(G_OBJECT(view), gesturesKey));
}
