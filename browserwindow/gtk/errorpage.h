// The program's own page in place of a page that cannot be loaded or keeps crashing, and the way
// back to it.
#pragma once

#include <webkit/webkit.h>

#include <string>

// From now on, when `view`'s page cannot be loaded, the view shows the program's error page for
// its address and loads the address again by itself: when the network changes and at growing
// intervals, until it loads. A certificate error shows the page too; it is never bypassed.
void showErrorPages(WebKitWebView* view);

// Shows the program's page saying that the page at `address` stopped working, in place of what
// is left of it, with a Reload button that loads `address` again.
void showStoppedPage(WebKitWebView* view, const std::string& address);
