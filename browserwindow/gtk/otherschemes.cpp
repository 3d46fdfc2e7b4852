#include "browserwindow/gtk/otherschemes.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/gtk/popupwindow.h"
#include "browserwindow/gtk/question.h"
#include "browserwindow/gtk/view.h"
#include "browserwindow/gtk/weakref.h"
#include "browserwindow/hostrules/pagefloods.h"
#include "browserwindow/hostrules/popuprules.h"
#include "browserwindow/hostrules/schemes.h"

#include <adwaita.h>
#include <glib/gi18n.h>

#include <memory>
#include <string>

namespace {

// One program, one set of answers: the main window and its popups share them.
SchemeAnswers answers;

constexpr const char* questionKey = "mirvane-scheme-question";

// The address to the desktop's default application for its scheme, raised on X11 as on Wayland
// (the display's launch context carries the activation token); a failure is told over the page.
void launch(WebKitWebView* view, const std::string& address) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        +[](GObject*, GAsyncResult* result, gpointer view) {
            g_autoptr(GError) error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error))
                showNotice(WEBKIT_WEB_VIEW(view), "not-opened",
                           formatted(_("Could not open the link: %s"), error->message).c_str());
            g_object_unref(view);
        },
        g_object_ref(view));
    g_object_unref(context);
}

// Asks over `view`'s window whether `application` may open `address`; one such question at a
// time per window: what the page asks for meanwhile is not heard.
void askFor(WebKitWebView* view, GAppInfo* application, const std::string& address, const std::string& origin,
            const std::string& scheme) {
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    if (!window || g_object_get_data(G_OBJECT(window), questionKey)) return;
    const char* page = webkit_web_view_get_uri(view);
    SchemeQuestion text = schemeQuestion(siteOf(page ? page : ""), g_app_info_get_display_name(application));
    Question question{.title = _("Open Link"),
                      .heading = text.heading,
                      .body = text.body,
                      .cancel = _("_Cancel"),
                      .accept = _("_Open")};
    g_object_set_data(G_OBJECT(window), questionKey, GINT_TO_POINTER(1));
    ask(window, question, [asking = weakRef(view), asked = weakRef(window), address, origin, scheme](bool open) {
        g_autoptr(GObject) window = G_OBJECT(g_weak_ref_get(asked.get()));
        if (window) g_object_set_data(window, questionKey, nullptr);
        g_autoptr(WebKitWebView) view = WEBKIT_WEB_VIEW(g_weak_ref_get(asking.get()));
        if (!open || !view) return;
        answers.allow(origin, scheme);
        launch(view, address);
    });
}

// A page of `view` (or, for a popup that has shown nothing yet, of its opener) wants `address`.
void offer(WebKitWebView* view, const char* address, bool byUser) {
    WebKitWebView* page = pageViewFor(view);
    if (page != view) closeUnusedPopup(view);
    const char* shown = webkit_web_view_get_uri(page);
    std::string origin = originOf(shown ? shown : "");
    std::string scheme = schemeOf(address);
    g_autoptr(GAppInfo) application = byUser ? g_app_info_get_default_for_uri_scheme(scheme.c_str()) : nullptr;
    switch (schemeStep(byUser, application != nullptr, answers.allowed(origin, scheme))) {
    case SchemeStep::Drop: return;
    case SchemeStep::NoApplication: return showNotice(page, "no-application", noApplicationNotice(scheme).c_str());
    case SchemeStep::Launch: return launch(page, address);
    case SchemeStep::Ask: return askFor(page, application, address, origin, scheme);
    }
}

// The engine's own pages are no page's business, and a dead end without an address bar: the
// navigation is dropped without a word, and a popup opened for it goes.
gboolean refuseEnginePage(WebKitWebView* view, WebKitPolicyDecision* decision) {
    webkit_policy_decision_ignore(decision);
    if (pageViewFor(view) != view) closeUnusedPopup(view);
    return true;
}

}  // namespace

void handOtherSchemesToDesktop(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type) -> gboolean {
                         PolicyNavigation navigation = navigationOf(decision, type);
                         if (!navigation.address) return false;
                         if (isEnginePage(navigation.address)) return refuseEnginePage(view, decision);
                         if (!opensElsewhere(navigation.address)) return false;
                         // Neither this page nor a new window goes there: the page stays as it is.
                         webkit_policy_decision_ignore(decision);
                         offer(view, navigation.address, webkit_navigation_action_is_user_gesture(navigation.action));
                         return true;
                     }),
                     nullptr);
}

void showNotice(WebKitWebView* view, const char* kind, const char* text) {
    GtkWidget* notices = gtk_widget_get_ancestor(GTK_WIDGET(view), ADW_TYPE_TOAST_OVERLAY);
    if (!notices) return;
    // One notice of a kind at a time: a page repeating itself gets the shown one told its words
    // again rather than more queued behind it. (Dismissing a shown notice for a new one, again
    // and again while it animates, crashes libadwaita 1.2.)
    std::string key = std::string("mirvane-notice-") + kind;
    if (auto* shown = static_cast<AdwToast*>(g_object_get_data(G_OBJECT(notices), key.c_str()))) {
        adw_toast_set_title(shown, text);
        return;
    }
    AdwToast* toast = adw_toast_new(text);
    adw_toast_set_priority(toast, ADW_TOAST_PRIORITY_HIGH);
    g_object_set_data_full(G_OBJECT(notices), key.c_str(), g_object_ref(toast), g_object_unref);
    g_object_set_data_full(G_OBJECT(toast), "mirvane-notice-key", g_strdup(key.c_str()), g_free);
    g_signal_connect_object(toast, "dismissed", G_CALLBACK(+[](AdwToast* toast, GtkWidget* notices) {
                                auto* key =
                                    static_cast<const char*>(g_object_get_data(G_OBJECT(toast), "mirvane-notice-key"));
                                g_object_set_data(G_OBJECT(notices), key, nullptr);
                            }),
                            notices, G_CONNECT_DEFAULT);
    adw_toast_overlay_add_toast(ADW_TOAST_OVERLAY(notices), toast);
}
