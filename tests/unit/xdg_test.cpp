#include "launcher/gtk/xdg.h"

#include <gtest/gtest.h>

namespace {

struct BaseCase {
    const char* value;
    const char* home;
    const char* expected;
};

TEST(XdgBaseFolder, AbsoluteValuesOrTheHomeFallback) {
    const BaseCase cases[] = {
        {nullptr, "/home/ada", "/home/ada/.local/share"},
        {"", "/home/ada", "/home/ada/.local/share"},
        {"relative/data", "/home/ada", "/home/ada/.local/share"},
        {"./data", "/home/ada", "/home/ada/.local/share"},
        {"~/data", "/home/ada", "/home/ada/.local/share"},
        {"/srv/data", "/home/ada", "/srv/data"},
        {"/srv/data//", "/home/ada", "/srv/data"},
        {"/", "/home/ada", "/"},
        {nullptr, "/home/ada/", "/home/ada/.local/share"},
        {nullptr, "/", "/.local/share"},
        {"/home/Zoë/données", "/home/ada", "/home/Zoë/données"},
    };
    for (const BaseCase& c : cases)
        EXPECT_EQ(xdgBaseFolder(c.value, c.home, ".local/share"), c.expected)
            << (c.value ? c.value : "(unset)") << " with home " << c.home;
}

TEST(JoinFolder, OneSeparator) {
    EXPECT_EQ(joinFolder("/srv/data", "Mirvane"), "/srv/data/Mirvane");
    EXPECT_EQ(joinFolder("/", "Mirvane"), "/Mirvane");
}

}  // namespace
