// The main window: the application's window holding the view with the page bridge, the page
// taking the keyboard whenever the window is activated, unless the user left it in a panel of
// the host's. Closing it ends the program once the page has had its say (see quitting.cpp): the
// popups close with it.
#include "browserwindow/gtk/application.h"

#include "browserwindow/gtk/closing.h"
#include "browserwindow/gtk/view.h"

#include <webkit/webkit.h>

namespace {

// Whether the keyboard is in one of the host's panels over the page (the find bar, the
// downloads): the user left it there, and gets it back there. The header bar is no such panel.
bool inHostPanel(GtkWindow* window) {
    GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
    return focused && gtk_widget_is_ancestor(focused, gtk_window_get_child(window)) &&
           !gtk_widget_get_ancestor(focused, WEBKIT_TYPE_WEB_VIEW);
}

}  // namespace

void Application::openMainWindow() {
    opened = true;
    // The window manager places the window; the size is in the desktop's logical pixels.
    window = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
    g_signal_connect_swapped(window, "notify::is-active", G_CALLBACK(+[](Application* browser) {
                                 if (browser->settings.focusOnActivate && gtk_window_is_active(browser->window) &&
                                     !inHostPanel(browser->window))
                                     browser->view->focus();
                             }),
                             this);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](Application* browser, GtkWindow* closed) {
                                 browser->window = nullptr;
                                 // The application ends with its last window.
                                 GList* all = g_list_copy(gtk_application_get_windows(browser->application));
                                 for (GList* each = all; each; each = each->next)
                                     if (each->data != closed) gtk_window_destroy(GTK_WINDOW(each->data));
                                 g_list_free(all);
                             }),
                             this);
    // Shown with the view already inside: a view added to a window on screen is set up on its
    // own afterwards, which cost the first page about 100 ms.
    embedView(window, settings);
    // The page's own window.close() closes it too: the engine has by then run the page's
    // beforeunload and shut the page down (window.closed is true, its timers have stopped).
    closeGivingThePageItsSay(window, viewIn(window),
                             {.note = [this] { return downloadsNote(); },
                              .close = [this](bool asked) { closeMainWindow(asked); },
                              .pageMayClose = true});
    g_signal_connect_swapped(window, "close-request",
                             G_CALLBACK(+[](Application* browser) -> gboolean { return !browser->mayClose(); }), this);
    gtk_window_present(window);
}
