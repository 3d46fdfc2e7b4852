// Downloads a page starts by itself: one goes without asking, more only once the user allows the
// site (see hostrules/automaticdownloads.h), asked over the page's window, one question at a time.
#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <functional>
#include <string>

// Notes for each navigation of `view` whether the user's gesture started it (the engine tells it
// of the navigation that becomes a download, not of the download), and the user's clicks and
// keys in its page. Call once per view.
void watchDownloadGestures(WebKitWebView* view);

// The site of the page `view` shows, as the user reads it; empty for one without a host.
std::string downloadSite(WebKitWebView* view);

// Whether `download`, started in `view`'s page (of `site`, with `running` other downloads of that
// site under way), may go: `decided` is called with the answer, at once or once the user has
// answered, and never after the view's window has gone.
void allowDownload(WebKitWebView* view, WebKitDownload* download, const std::string& site, std::size_t running,
                   std::function<void(bool allowed)> decided);
