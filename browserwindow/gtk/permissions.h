// Permission requests of a page: camera, microphone, screen, location and clipboard are asked of
// the user in a dialog over the view's window, one at a time per window; the answer holds for
// the origin until the program ends. Notifications are denied; anything else gets the engine's
// own answer.
#pragma once

#include <webkit/webkit.h>

void askForPermissions(WebKitWebView* view);
