// A browser's keys and mouse buttons on a page view: reload, history, zoom, find and print.
#pragma once

#include <webkit/webkit.h>

// For a view already inside its window's overlay.
void addBrowserKeys(WebKitWebView* view);
