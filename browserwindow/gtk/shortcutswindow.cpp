#include "browserwindow/gtk/shortcutswindow.h"

#include "shortcutswindowui.h"

void showShortcuts(GtkWindow* parent) {
    // Described in shortcutswindow.ui, compiled in; its words come from the program's catalog.
    g_autoptr(GtkBuilder) builder = gtk_builder_new_from_string(shortcutsWindowUi.data(), shortcutsWindowUi.size());
    GtkWindow* shortcuts = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
    gtk_window_set_transient_for(shortcuts, parent);
    gtk_window_present(shortcuts);
}
