// The panel that lists a window's downloads, floating over the bottom right corner of its page:
// each download's name, progress and outcome, with Open and Show in Folder once it is saved.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>

// A row for `download` in the panel of the window of `page` (the view it shows with, see
// downloadShownFor), which this shows; null when the view is not in a window's overlay. The row
// offers to cancel the download until it has ended. What rows show is cut to a bounded length.
GtkWidget* addDownloadRow(WebKitWebView* page, WebKitDownload* download);

void showDownloadName(GtkWidget* row, const char* name);
// `expected`: 0 when the server did not say.
void showDownloadProgress(GtkWidget* row, std::uint64_t received, std::uint64_t expected);
void showDownloadSaved(GtkWidget* row, const char* path);
void showDownloadFailed(GtkWidget* row, const char* reason);
// The data arrived whole but could not take its name: it stays at `path`, which `reason` names and
// the row shows in its folder.
void showDownloadKept(GtkWidget* row, const char* reason, const char* path);
