// The pages' downloads, from servers and made in the page (blob:, data:): saved into the user's
// Downloads folder under safe names that never replace a file, kept under temporary names of the
// program's own until they are whole and checked, and listed in a panel over the window that
// started them. A page downloads more than one file by itself only if the user allows it.
#pragma once

#include <webkit/webkit.h>

#include <cstddef>
#include <functional>

// Handles every download of the views on `session` (call once per session).
void keepDownloads(WebKitNetworkSession* session);

// How many downloads are under way.
std::size_t runningDownloads();

// Cancels every download under way and calls `stopped` once all have ended and their temporary
// files are gone; at once when none runs, at most a second later whatever the engine does.
void stopDownloads(std::function<void()> stopped);

// Removes the temporary files that downloads of runs that ended before them (a crash, a power
// cut) left in the Downloads folder; those of a download under way in another Mirvane stay.
void removeLeftoverDownloads();
