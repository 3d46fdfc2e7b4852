// The Linux launcher: the profile and cache in the user's XDG data and cache folders.
#include "launcher/edition.h"

#include "launcher/constants.h"
#include "launcher/gtk/xdg.h"
#include "support/log.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Creates `folder` and its missing parents for the user alone (cookies and logins are
// secrets); an existing folder keeps its mode. A failure is logged and left to the browser.
std::string prepareFolder(const char* variable, std::string_view fallback) {
    // GLib's home is HOME, or the password database's home when HOME is unset.
    std::string folder = joinFolder(xdgBaseFolder(std::getenv(variable), g_get_home_dir(), fallback), productName);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        logLine("Cannot create " + folder + ": " + std::strerror(errno));
    return folder;
}

}  // namespace

ProfileFolders prepareProfileFolders() {
    return {prepareFolder("XDG_DATA_HOME", ".local/share"), prepareFolder("XDG_CACHE_HOME", ".cache")};
}

// The window layer has said why there is no window.
int withoutWindow(std::string_view) { return 1; }
