// A window of the application for a page that another page opened.
#pragma once

#include <webkit/webkit.h>

// A view related to `opener` (the same network session and web process: cookies and logins
// shared, window.opener and postMessage both ways) in a window of its own, shown once its page
// is ready, at the size the page asked for; window.close() closes it. A popup whose first load
// something else took over (a download, another application) closes by itself.
WebKitWebView* openPopup(WebKitWebView* opener);

// The view whose page stands for `view`'s: its opener while `view` is a popup that has shown no
// page yet (and its opener is still there), else `view` itself.
WebKitWebView* pageViewFor(WebKitWebView* view);

// Closes `view`'s window, soon, when it is a popup that has shown no page yet.
void closeUnusedPopup(WebKitWebView* view);

// Where `download`, started by `view`, shows: in the window of `pageViewFor(view)`. When that is
// another view's, `view` is a popup that had no page to show: its window closes, and the view
// lives on out of sight until the download has ended (the engine would cancel it with its page).
WebKitWebView* downloadShownFor(WebKitWebView* view, WebKitDownload* download);
