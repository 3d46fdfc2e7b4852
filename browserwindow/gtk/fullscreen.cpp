#include "browserwindow/gtk/fullscreen.h"

namespace {

// Every widget over the page is the host's panel. Each keeps its own visibility, which its code
// goes on setting (a download may start in full screen); the overlay only keeps it unmapped.
gboolean showPanels(WebKitWebView* view, bool shown) {
    for (GtkWidget* child = gtk_widget_get_first_child(gtk_widget_get_parent(GTK_WIDGET(view))); child;
         child = gtk_widget_get_next_sibling(child))
        if (child != GTK_WIDGET(view)) gtk_widget_set_child_visible(child, shown);
    return false;  // the engine goes on to make the window full screen, or to restore it
}

}  // namespace

void hidePanelsInFullscreen(WebKitWebView* view) {
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView* view) { return showPanels(view, false); }),
                     nullptr);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView* view) { return showPanels(view, true); }),
                     nullptr);
}
