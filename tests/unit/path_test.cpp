#include "support/path.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* base;
    const char* expected;
};

// The profile folder is LOCALAPPDATA joined with the product name.
const JoinCase joinCases[] = {
    {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\Mirvane"},
    {"C:\\Users\\ana\\AppData\\Local\\", "C:\\Users\\ana\\AppData\\Local\\Mirvane"},
    {"C:/Users/ana/AppData/Local/", "C:\\Users\\ana\\AppData\\Local\\Mirvane"},
    {"C:\\Users\\\\ana\\\\\\Local", "C:\\Users\\ana\\Local\\Mirvane"},
    {"C:\\Users\\.\\ana\\.\\Local\\.", "C:\\Users\\ana\\Local\\Mirvane"},
    {"C:\\Users\\ana\\Roaming\\..\\Local", "C:\\Users\\ana\\Local\\Mirvane"},
    {"C:\\..\\..\\Local", "C:\\Local\\Mirvane"},
    {"C:\\", "C:\\Mirvane"},
    {"C:", "C:Mirvane"},
    {"C:..\\x", "C:..\\x\\Mirvane"},
    {"c:\\ZOË\\Ångström", "c:\\ZOË\\Ångström\\Mirvane"},
    {"\\\\server\\share\\users\\ana", "\\\\server\\share\\users\\ana\\Mirvane"},
    {"\\\\server\\share", "\\\\server\\share\\Mirvane"},
    {"\\\\server", "\\\\server\\Mirvane"},
    {"//server/share/../..", "\\\\server\\share\\Mirvane"},
    {"\\Users\\ana", "\\Users\\ana\\Mirvane"},
    {"\\..", "\\Mirvane"},
    {"relative\\local", "relative\\local\\Mirvane"},
    {"..\\local", "..\\local\\Mirvane"},
    {"a\\..\\..\\b", "..\\b\\Mirvane"},
    {".", "Mirvane"},
    {"", "Mirvane"},
};

TEST(JoinPath, NormalisesWithWindowsRules) {
    for (const JoinCase& c : joinCases) EXPECT_EQ(joinPath(c.base, "Mirvane"), c.expected) << "base: " << c.base;
}

TEST(JoinPath, DotDotInTheNameIsResolvedToo) {
    EXPECT_EQ(joinPath("C:\\a\\b", "..\\c"), "C:\\a\\c");
    EXPECT_EQ(joinPath("a", ".."), ".");
    EXPECT_EQ(joinPath("\\", ""), "\\");
    EXPECT_EQ(joinPath("\\\\server\\share", ""), "\\\\server\\share");
}

}  // namespace
