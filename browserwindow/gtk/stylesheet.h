// The program's own style rules, given as text and added to the display's styles once, with the
// call of the GTK the program is built with: GTK 4.12 replaced the one that takes a length.
#pragma once

#include <gtk/gtk.h>

#include <set>

// Adds `css` to the styles of `display` for the program's life; a style sheet already added
// (the same text, by its address) is not added again, however many windows ask for it.
inline void addStyleSheet(GdkDisplay* display, const char* css) {
    static std::set<const char*> added;
    if (!added.insert(css).second) return;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, css);
#else
    gtk_css_provider_load_from_data(provider, css, -1);
#endif
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
