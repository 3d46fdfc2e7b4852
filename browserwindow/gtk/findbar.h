// The find bar over a page, top right in the view's overlay, on the engine's find controller.
#pragma once

#include <webkit/webkit.h>

// Shows the bar (made on first use) with the keyboard focus in its entry.
void openFindBar(WebKitWebView* view);

// Selects the next match of the bar's text, or the previous one; opens the bar if it is closed.
void findAgain(WebKitWebView* view, bool backwards);
