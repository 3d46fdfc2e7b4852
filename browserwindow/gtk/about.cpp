#include "browserwindow/gtk/about.h"

#include <adwaita.h>
#include <glib/gi18n.h>

namespace {

// What each release's About shows alike (the version is the build's: MIRVANE_VERSION).
void describe(GObject* about) {
    // TRANSLATORS: your names, one per line, as the About window credits the translators.
    const char* translators = _("translator-credits");
    g_object_set(about, "application-name", "Mirvane", "application-icon", "org.tavri.Mirvane", "version",
                 MIRVANE_VERSION, "developer-name", "Tavri", "website", "https://app.mirvane.tavri.org/", "copyright",
                 "© 2026 Tavri", "license-type", GTK_LICENSE_CUSTOM, "license",
                 _("Mirvane is Tavri's, with all rights reserved."), nullptr);
    // Untranslated, in English, it names no one.
    if (g_strcmp0(translators, "translator-credits") != 0)
        g_object_set(about, "translator-credits", translators, nullptr);
}

}  // namespace

// libadwaita 1.5 replaced the About window by a dialog widget; each release gets its own.
#if ADW_CHECK_VERSION(1, 5, 0)

void showAbout(GtkWindow* parent) {
    AdwDialog* about = adw_about_dialog_new();
    describe(G_OBJECT(about));
    adw_dialog_present(about, GTK_WIDGET(parent));
}

#else

void showAbout(GtkWindow* parent) {
    GtkWidget* about = adw_about_window_new();
    describe(G_OBJECT(about));
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_modal(GTK_WINDOW(about), true);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), true);
    gtk_window_present(GTK_WINDOW(about));
}

#endif
