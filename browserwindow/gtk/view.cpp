#include "browserwindow/gtk/view.h"

#include "browserwindow/gtk/errorpage.h"
#include "browserwindow/gtk/fullscreen.h"
#include "browserwindow/gtk/linkstatus.h"
#include "browserwindow/gtk/permissions.h"
#include "browserwindow/gtk/popupwindow.h"
#include "browserwindow/gtk/shortcuts.h"
#include "browserwindow/gtk/signin.h"

void setUpView(GtkWindow* window, WebKitWebView* view) {
    // The page fills the window; panels of the host (downloads, find, link status) float over it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
    gtk_window_set_child(window, overlay);
    askForPermissions(view);
    addBrowserKeys(view);
    showErrorPages(view);
    showLinkStatus(view);
    hidePanelsInFullscreen(view);
    askToSignIn(view);

    // The engine's menu offers the inspector; with developer tools off there is no menu at all.
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView* view) -> gboolean {
                         return !webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
                     }),
                     nullptr);
    // window.open, and links and forms with a target: a window of the application, whose page
    // may open more. The engine asks only when the page acts on a user's gesture.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView* opener) -> GtkWidget* {
                         return GTK_WIDGET(openPopup(opener));
                     }),
                     nullptr);
}
