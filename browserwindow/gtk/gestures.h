// The user's clicks and keys in a page: what a page may do only right after one (open a window,
// print again), as browsers allow it.
#pragma once

#include "browserwindow/hostrules/pagefloods.h"

#include <webkit/webkit.h>

// From now on, each press of a mouse button, touch or key in `view` (but Escape and modifiers
// alone) is a gesture of the user's, counted before the page hears of it.
void countGestures(WebKitWebView* view);

// The gestures made in `view` so far.
Gestures& gesturesIn(WebKitWebView* view);
