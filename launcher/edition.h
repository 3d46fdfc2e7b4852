// What each edition brings to the launch sequence; implemented in launcher/win32/ and
// launcher/gtk/, picked by the build.
#pragma once

#include <string>
#include <string_view>

struct ProfileFolders {
    std::string profile;  // cookies, storage and logins
    std::string cache;    // empty where the browser keeps its cache in the profile
};

// The per-user folders the browser keeps its profile in, created when missing. Creating them
// may fail; the browser then decides whether it can do without.
ProfileFolders prepareProfileFolders();

// The road taken when no window could be brought up for `address`; returns the exit status.
int withoutWindow(std::string_view address);
