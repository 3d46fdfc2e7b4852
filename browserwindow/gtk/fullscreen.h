// An element of the page in full screen (a video's full-screen button, requestFullscreen): the
// engine makes the window full screen and Escape leaves it; the host's panels step aside.
#pragma once

#include <webkit/webkit.h>

// While an element of `view`'s page is full screen, the panels over the page (downloads, find,
// link status) stay off the screen. `view` sits in the overlay that setUpView puts it in.
void hidePanelsInFullscreen(WebKitWebView* view);
