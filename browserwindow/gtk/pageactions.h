// What a user can do with a window's page, as the window's actions ("win.reload", "win.back",
// ...): the keys, the header bar's buttons and the main menu all activate these, so each command
// is written once, here.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// Adds the actions for `view` to `window` (an application window, whose "win." actions they are):
// back, forward, reload, reload-bypass-cache, stop, zoom-in, zoom-out, zoom-reset, find,
// find-next, find-previous and print. Back and forward are enabled while the page has history
// that way, stop while it loads.
void addPageActions(GtkWindow* window, WebKitWebView* view);
