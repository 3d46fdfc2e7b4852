/*
 * Hooks a view's policy decisions and ignores those whose address isEnginePage accepts, leaving
 * the rest to other handlers or the engine's default.
 */
#include "browserwindow/gtk/enginepages.h"

#include "browserwindow/gtk/popupwindow.h"
#include "browserwindow/hostrules/schemes.h"

void keepEnginePagesFromPages(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                                                           WebKitPolicyDecisionType type) -> gboolean {
                         // Response decisions are not navigation decisions, so the cast below
                         // would be wrong for them; new-window ones are, and go on.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                             WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                         const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         if (!address || !isEnginePage(address)) return false;
                         webkit_policy_decision_ignore(decision);
                         if (pageViewFor(view) != view) closeUnusedPopup(view);
                         // True ends the signal's emission, so no later handler takes up the
                         // ignored decision.
                         return true;
                     }),
                     nullptr);
}
