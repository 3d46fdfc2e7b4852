// The engine's own pages (about:config, resource: files) kept from a page's reach.
#pragma once

#include <webkit/webkit.h>

// From now on, a navigation of `view` (main frame or frame, link or script, or a new window) to
// one of the engine's own pages is stopped before it leaves the page, without a word: a window
// without an address bar has no way back from there. A popup opened only for one closes.
void keepEnginePagesFromPages(WebKitWebView* view);
