// A style sheet given as text, loaded with the call of the GTK the program is built with:
// GTK 4.12 replaced the one that takes a length.
#pragma once

#include <gtk/gtk.h>

inline void loadStyleSheet(GtkCssProvider* provider, const char* css) {
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, css);
#else
    gtk_css_provider_load_from_data(provider, css, -1);
#endif
}
