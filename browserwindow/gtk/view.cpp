#include "browserwindow/gtk/view.h"

#include "browserwindow/gtk/automaticdownloads.h"
#include "browserwindow/gtk/closing.h"
#include "browserwindow/gtk/errorpage.h"
#include "browserwindow/gtk/fullscreen.h"
#include "browserwindow/gtk/gestures.h"
#include "browserwindow/gtk/linkstatus.h"
#include "browserwindow/gtk/otherschemes.h"
#include "browserwindow/gtk/pageactions.h"
#include "browserwindow/gtk/permissions.h"
#include "browserwindow/gtk/popupwindow.h"
#include "browserwindow/gtk/printing.h"
#include "browserwindow/gtk/shortcuts.h"
#include "browserwindow/gtk/signin.h"

#include <adwaita.h>

void setUpView(GtkWindow* window, WebKitWebView* view) {
    // The page fills the window; panels of the host (downloads, find, link status) float over it,
    // and short notices over both, as GNOME applications show them.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
    GtkWidget* notices = adw_toast_overlay_new();
    adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(notices), overlay);
    gtk_window_set_child(window, notices);
    countGestures(view);
    addPageActions(window, view);
    askForPermissions(view);
    handOtherSchemesToDesktop(view);
    addBrowserKeys(view);
    showErrorPages(view);
    showLinkStatus(view);
    hidePanelsInFullscreen(view);
    askToSignIn(view);
    watchDownloadGestures(view);
    limitPagePrinting(view);
    askBeforeLeaving(view);

    // The engine's menu offers the inspector; with developer tools off there is no menu at all.
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView* view) -> gboolean {
                         return !webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
                     }),
                     nullptr);
    // A page the engine cannot show (a file served as application/zip without naming itself an
    // attachment) is downloaded, as browsers do: the engine alone would ignore the click.
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type) -> gboolean {
                         if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
                         auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                         if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
                             webkit_response_policy_decision_is_mime_type_supported(response))
                             return false;
                         webkit_policy_decision_download(decision);
                         return true;
                     }),
                     nullptr);
    // window.open, and links and forms with a target: a window of the application, whose page
    // may open more. The engine asks only when the page acts on a user's gesture; the first new
    // window uses that gesture up, as in browsers: one click cannot open a hundred windows.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView* opener) -> GtkWidget* {
                         if (!gesturesIn(opener).takeForPopup()) return nullptr;
                         return GTK_WIDGET(openPopup(opener));
                     }),
                     nullptr);
}

WebKitWebView* viewIn(GtkWindow* window) {
    GtkWidget* notices = gtk_window_get_child(window);
    GtkWidget* overlay = adw_toast_overlay_get_child(ADW_TOAST_OVERLAY(notices));
    return WEBKIT_WEB_VIEW(gtk_overlay_get_child(GTK_OVERLAY(overlay)));
}

PolicyNavigation navigationOf(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return {};
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return {action, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))};
}
