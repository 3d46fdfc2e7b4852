// The pages' downloads: saved into the user's Downloads folder under safe names that never
// replace a file, kept under a temporary name until they are whole, and listed in a panel over
// the window that started them.
#pragma once

#include <webkit/webkit.h>

// Handles every download of the views on `session` (call once per session).
void keepDownloads(WebKitNetworkSession* session);
