// How the program ends. Closing the main window gives the page its say (closing.cpp); while
// downloads run the user is asked, in the page's question to leave when it asks one, as GNOME's
// applications do; a signal (logging out, `kill`) does not ask. Either way the downloads are
// cancelled and their temporary files removed; then every dialog of the program's or the
// engine's is closed as its close button would, so that those running a main loop of their own
// (the print dialog) return to their callers, and then the windows, whose views write the site
// data as they go.
#include "browserwindow/gtk/application.h"

#include "browserwindow/gtk/closing.h"
#include "browserwindow/gtk/downloads.h"
#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/question.h"

#include <glib/gi18n.h>

namespace {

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
    if (quitting) return false;
    // A second close while the question is up: the user means it.
    if (question)
        quit();
    else
        requestClose(window);
    return false;
}

std::string Application::downloadsNote() const {
    const unsigned long count = runningDownloads();
    return count == 0 ? std::string()
                      : formatted(ngettext("%lu download is still running. Quitting stops it and removes its "
                                           "unfinished file.",
                                           "%lu downloads are still running. Quitting stops them and removes "
                                           "their unfinished files.",
                                           count),
                                  count);
}

void Application::closeMainWindow(bool asked) {
    std::string note = downloadsNote();
    if (asked || note.empty()) return quit();
    // The count goes in the body: a heading too long for one line makes libadwaita 1.7's dialog
    // warn as it lays it out.
    Question stopping{.title = _("Stop Downloads"),
                      .heading = _("Stop Downloads?"),
                      .body = note,
                      .cancel = _("_Cancel"),
                      .accept = _("_Stop"),
                      .destructive = true};
    // Cancel, Escape and closing the dialog keep the program and its downloads running.
    question = ask(window, stopping, [this](bool stop) {
        g_object_remove_weak_pointer(G_OBJECT(question), reinterpret_cast<gpointer*>(&question));
        question = nullptr;
        if (stop) quit();
    });
    g_object_add_weak_pointer(G_OBJECT(question), reinterpret_cast<gpointer*>(&question));
}

void Application::quit() {
    if (quitting) return;
    quitting = true;
    stopDownloads([this] {
        closeDialogsOver(application, nullptr);
        g_idle_add(closeWindows, this);
    });
}
