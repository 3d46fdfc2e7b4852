// What every page view gets alike, the main window's and each popup's.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// Puts `view` in `window`, inside an overlay where the host's panels and notices float over the
// page, and sets it up: the context menu only with developer tools, new windows the page asks for
// as popups of the application, other applications' links to the desktop, the hovered link's
// address, full screen and signing in.
void setUpView(GtkWindow* window, WebKitWebView* view);

// What a decide-policy handler reads of a navigation: its action, and its address (null where
// the engine gives none); both null for a decision on a response.
struct PolicyNavigation {
    WebKitNavigationAction* action = nullptr;
    const char* address = nullptr;
};
PolicyNavigation navigationOf(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

// The view that `window`, set up as above, shows.
WebKitWebView* viewIn(GtkWindow* window);
