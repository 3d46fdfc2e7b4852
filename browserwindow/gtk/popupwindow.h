// A window of the application for a page that another page opened.
#pragma once

#include <webkit/webkit.h>

// A view related to `opener` (the same network session and web process: cookies and logins
// shared, window.opener and postMessage both ways) in a window of its own, shown once its page
// is ready, at the size the page asked for; window.close() closes it.
WebKitWebView* openPopup(WebKitWebView* opener);
