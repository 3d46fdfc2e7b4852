#include "browserwindow/hostrules/spelling.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(Spelling, TheLocaleNamesGiveTheDictionariesInTheUsersOrder) {
    struct Case {
        Names localeNames;
        Names languages;
    };
    const Case cases[] = {
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
        {{"de_CH.UTF-8@euro", "de_CH@euro", "de_CH", "de"}, {"de_CH", "de"}},
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
        // LANGUAGE=fr:en_GB with LANG=en_GB.UTF-8: every language the user lists, first first
        {{"fr", "en_GB", "en", "C"}, {"fr", "en_GB", "en"}},
        {{"C.UTF-8", "C"}, {}},  // no language: no dictionary
        {{"POSIX", "C"}, {}},
        {{".UTF-8", "@euro", ""}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spellingLanguages(c.localeNames), c.languages) << ::testing::PrintToString(c.localeNames);
}

}  // namespace
