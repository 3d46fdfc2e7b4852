// Where the engine's Cache Storage lives: in the profile, through a link from the cache folder,
// whatever state an earlier run, an earlier version or the user left the two folders in.
#include "browserwindow/gtk/sitedata.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <string>

namespace {

// A profile folder and a cache folder of their own, as the launcher makes them.
struct Folders {
    Folders() {
        g_autofree char* made = g_dir_make_tmp("sitedata-XXXXXX", nullptr);
        root = made;
        g_mkdir(profile().c_str(), 0700);
        g_mkdir(cache().c_str(), 0700);
    }
    ~Folders() { std::filesystem::remove_all(root); }

    std::string profile() const { return root + "/data"; }
    std::string cache() const { return root + "/cache"; }
    std::string kept() const { return profile() + "/CacheStorage"; }
    std::string link() const { return cache() + "/CacheStorage"; }

    std::string root;
};

void write(const std::string& folder, const char* name) {
    g_mkdir_with_parents(folder.c_str(), 0700);
    g_file_set_contents((folder + "/" + name).c_str(), name, -1, nullptr);
}

void link(const std::string& from, const std::string& to) { std::filesystem::create_directory_symlink(to, from); }

bool holds(const std::string& folder, const char* name) {
    return g_file_test((folder + "/" + name).c_str(), G_FILE_TEST_IS_REGULAR);
}

std::string linkTarget(const std::string& path) {
    g_autofree char* target = g_file_read_link(path.c_str(), nullptr);
    return target ? target : "";
}

TEST(SiteData, CacheStorageEndsUpInTheProfileWithNothingLost) {
    const struct Case {
        const char* name;
        void (*before)(const Folders&);
        bool linked;              // the cache folder's entry is a link to the profile's folder after
        const char* inProfile;    // a file the profile's folder then holds (null: none)
        const char* leftInCache;  // a file the cache folder's own folder still holds (null: none)
    } cases[] = {
        {"a first start", [](const Folders&) {}, true, nullptr, nullptr},
        {"the cache folder cleared", [](const Folders& f) { write(f.kept(), "shell"); }, true, "shell", nullptr},
        {"kept by an earlier version in the cache folder", [](const Folders& f) { write(f.link(), "shell"); }, true,
         "shell", nullptr},
        {"in both folders: neither is touched",
         [](const Folders& f) {
             write(f.link(), "old");
             write(f.kept(), "shell");
         },
         false, "shell", "old"},
        {"a link to where the profile was",
         [](const Folders& f) {
             write(f.kept(), "shell");
             link(f.link(), f.cache() + "/elsewhere");
         },
         true, "shell", nullptr},
        {"the profile's folder removed", [](const Folders& f) { link(f.link(), f.kept()); }, true, nullptr, nullptr},
        {"already in place",
         [](const Folders& f) {
             write(f.kept(), "shell");
             link(f.link(), f.kept());
         },
         true, "shell", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        c.before(folders);
        keepCacheStorageInProfile(folders.profile(), folders.cache());
        EXPECT_TRUE(g_file_test(folders.kept().c_str(), G_FILE_TEST_IS_DIR));
        EXPECT_EQ(linkTarget(folders.link()), c.linked ? folders.kept() : "");
        if (c.inProfile) {
            EXPECT_TRUE(holds(folders.kept(), c.inProfile));
        }
        if (c.leftInCache) {
            EXPECT_TRUE(holds(folders.link(), c.leftInCache));
        }
    }
}

}  // namespace
