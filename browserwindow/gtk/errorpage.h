// The program's own page in place of a page that cannot be loaded, and the way back to it.
#pragma once

#include <webkit/webkit.h>

// From now on, when `view`'s page cannot be loaded, the view shows the program's error page for
// its address and loads the address again by itself: when the network changes and at growing
// intervals, until it loads. A certificate error shows the page too; it is never bypassed.
void showErrorPages(WebKitWebView* view);
