#include "browserwindow/gtk/sitedata.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "support/log.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

void keepCacheStorageInProfile(const std::string& profile, const std::string& cache) {
    // The engine's own name for the folder, the same in its versions 2.50 to 2.54.
    g_autofree char* kept = g_build_filename(profile.c_str(), "CacheStorage", nullptr);
    g_autofree char* link = g_build_filename(cache.c_str(), "CacheStorage", nullptr);
    g_autofree char* target = g_file_read_link(link, nullptr);
    if (target && g_strcmp0(target, kept) == 0) return;
    if (target)
        g_unlink(link);  // a link to where the profile was
    else if (g_file_test(link, G_FILE_TEST_IS_DIR) &&
             (g_file_test(kept, G_FILE_TEST_EXISTS) || g_rename(link, kept) != 0))
        return;  // kept in the cache folder: on another file system, or both exist
    if (g_mkdir_with_parents(kept, 0700) != 0 || g_mkdir_with_parents(cache.c_str(), 0700) != 0 ||
        symlink(kept, link) != 0)
        logLine(std::string("Cannot keep the pages' Cache Storage in ") + kept + ": " + std::strerror(errno));
}
