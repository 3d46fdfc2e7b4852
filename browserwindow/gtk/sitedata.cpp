#include "browserwindow/gtk/sitedata.h"

#include "support/log.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

void keepCacheStorageInProfile(const std::string& profile, const std::string& cache) {
    // The engine's own name for the folder, the same in its versions 2.50 to 2.54.
    g_autofree char* kept = g_build_filename(profile.c_str(), "CacheStorage", nullptr);
    g_autofree char* link = g_build_filename(cache.c_str(), "CacheStorage", nullptr);
    g_autofree char* target = g_file_read_link(link, nullptr);
    const bool linked = target && std::strcmp(target, kept) == 0;
    if (target && !linked)
        g_unlink(link);  // a link to where the profile was
    else if (!target && g_file_test(link, G_FILE_TEST_IS_DIR) &&
             (g_file_test(kept, G_FILE_TEST_EXISTS) || g_rename(link, kept) != 0))
        return;  // an earlier version's, left where it is: on another file system, or both exist
    // The profile's own folder too, should it have been removed: the engine does not follow a
    // link to nothing.
    if (g_mkdir_with_parents(kept, 0700) != 0 || (!linked && symlink(kept, link) != 0))
        logLine(std::string("Cannot keep the pages' Cache Storage in ") + kept + ": " + std::strerror(errno));
}
