// How the program ends. Closing the main window while downloads run asks first, as GNOME's
// applications do; a signal (logging out, `kill`) does not ask. Either way the downloads are
// cancelled and their temporary files removed; then every dialog of the program's or the
// engine's is closed as its close button would, so that those running a main loop of their own
// (the print dialog) return to their callers, and then the windows, whose views write the site
// data as they go.
#include "browserwindow/gtk/application.h"

#include "browserwindow/gtk/downloads.h"
#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"

#include <glib/gi18n.h>

#include <vector>

namespace {

// The toplevel windows that are not the application's own (the main window and the popups):
// the dialogs over them.
void closeDialogs(GtkApplication* application) {
    GListModel* toplevels = gtk_window_get_toplevels();
    std::vector<GtkWindow*> dialogs;
    for (guint at = 0; at < g_list_model_get_n_items(toplevels); ++at) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, at));
        if (gtk_window_get_application(window) == application)
            g_object_unref(window);
        else
            dialogs.push_back(window);
    }
    for (GtkWindow* dialog : dialogs) {
        // GTK's own dialogs (the engine's print and file dialogs) are answered as their close
        // button answers, but left for their owners to destroy: the engine destroys its print
        // dialog itself once the dialog's loop has returned, and warns of one already gone.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GTK_IS_DIALOG(dialog))
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        else
            gtk_window_close(dialog);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(dialog);
    }
}

// In a turn of the program's own main loop, once the dialogs' loops have returned.
gboolean closeWindows(gpointer data) {
    auto* browser = static_cast<Application*>(data);
    browser->closing = true;
    if (browser->window) gtk_window_destroy(browser->window);  // the popups go with it
    g_application_quit(G_APPLICATION(browser->application));
    return G_SOURCE_REMOVE;
}

}  // namespace

bool Application::mayClose() {
    if (closing) return true;
    if (quitting || question) return false;
    const unsigned long count = runningDownloads();
    if (count == 0) {
        quit();
        return false;
    }
    // The count goes in the body: a heading too long for one line makes libadwaita 1.7's dialog
    // warn as it lays it out.
    Question asked{.title = _("Stop Downloads"),
                   .heading = _("Stop Downloads?"),
                   .body = formatted(ngettext("%lu download is still running. Quitting stops it and removes its "
                                              "unfinished file.",
                                              "%lu downloads are still running. Quitting stops them and removes "
                                              "their unfinished files.",
                                              count),
                                     count),
                   .cancel = _("_Cancel"),
                   .accept = _("_Stop"),
                   .destructive = true};
    // Cancel, Escape and closing the dialog keep the program and its downloads running.
    question = ask(window, asked, [this](bool stop) {
        g_object_remove_weak_pointer(G_OBJECT(question), reinterpret_cast<gpointer*>(&question));
        question = nullptr;
        if (stop) quit();
    });
    g_object_add_weak_pointer(G_OBJECT(question), reinterpret_cast<gpointer*>(&question));
    return false;
}

void Application::quit() {
    if (quitting) return;
    quitting = true;
    stopDownloads([this] {
        closeDialogs(application);
        g_idle_add(closeWindows, this);
    });
}
