// The title bar of a window that shows a page: libadwaita's header bar, with Back, Forward and
// Reload (Stop while the page loads) on the window's actions (pageactions.h). It takes its height
// from the page's: the window keeps its size. GTK leaves it out while the window is full screen.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

// The main window's: the page's title, with the page's site (scheme and host) under it while
// that is not the site of `startAddress`, the application's; the main menu at the end. The
// window's own title, which the desktop shows, stays as it is.
void addMainHeaderBar(GtkWindow* window, WebKitWebView* view, const std::string& startAddress);

// A popup's: its window's title (which names the page's origin first); Back, Forward and Reload
// only once its page has navigated, so that there is history to go through.
void addPopupHeaderBar(GtkWindow* window, WebKitWebView* view);
