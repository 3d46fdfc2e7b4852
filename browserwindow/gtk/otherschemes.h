// Links to another application's scheme (mailto:, tel:, zoommtg: …): the page stays, and the
// user is asked before the address goes to the desktop's application for it.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// From now on, a navigation of `view` (main frame or frame, link, script or redirect, or a new
// window) to an address the engine does not load itself is stopped before it leaves the page.
// Without a click or key of the user's behind it, that is all. Otherwise the user is asked in a
// dialog over the window whether the application for it may open it, and on Open it goes to the
// desktop; when no application opens such links, the window says so instead.
void handOtherSchemesToDesktop(WebKitWebView* view);

// A short notice over `view`'s page, which goes by itself; one of each `kind` at a time: a new
// one replaces the one shown.
void showNotice(WebKitWebView* view, const char* kind, const char* text);
