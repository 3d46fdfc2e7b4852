#include "browserwindow/hostrules/languages.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// The locale names as GLib lists them for the environment in the comment, and what the spell
// checker and the page get of them.
TEST(Languages, TheLocaleNamesGiveTheDictionariesAndThePagesTagsInTheUsersOrder) {
    struct Case {
        Names localeNames;
        Names dictionaries;
        Names tags;
    };
    const Case cases[] = {
        // LANG=de_AT.UTF-8
        {{"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de_AT", "de"}, {"de-AT", "de"}},
        // LC_MESSAGES=pt_BR
        {{"pt_BR", "pt", "C"}, {"pt_BR", "pt"}, {"pt-BR", "pt"}},
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}, {"en-US", "en"}},
        {{"de_CH.UTF-8@euro", "de_CH@euro", "de_CH", "de"}, {"de_CH", "de"}, {"de-CH", "de"}},
        // A modifier that names a script keeps it; the dictionaries know no script.
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}, {"sr-Latn-RS", "sr-RS", "sr-Latn", "sr"}},
        {{"uz_UZ@cyrillic", "uz_UZ", "uz@cyrillic", "uz"}, {"uz_UZ", "uz"}, {"uz-Cyrl-UZ", "uz-UZ", "uz-Cyrl", "uz"}},
        // LANGUAGE=fr:en_GB with LANG=en_GB.UTF-8: every language the user lists, first first
        {{"fr", "en_GB", "en", "C"}, {"fr", "en_GB", "en"}, {"fr", "en-GB", "en"}},
        {{"es_419.UTF-8", "es_419", "es"}, {"es_419", "es"}, {"es-419", "es"}},
        {{"ast_ES.UTF-8", "ast_ES", "ast"}, {"ast_ES", "ast"}, {"ast-ES", "ast"}},
        // No language: no dictionary, and the page hears what browsers say under C.
        {{"C.UTF-8", "C"}, {}, {"en-US"}},
        {{"POSIX", "C"}, {}, {"en-US"}},
        {{".UTF-8", "@euro", ""}, {}, {"en-US"}},
        {{}, {}, {"en-US"}},
        // What is no language tag stays out of the page's languages.
        {{"en_USA", "e1_US", "english", "de_A1", "nl_NL-x", "x"},
         {"en_USA", "e1_US", "english", "de_A1", "nl_NL-x", "x"},
         {"en-US"}},
        {{"EN_us", "Klingon_QO", "de"}, {"EN_us", "Klingon_QO", "de"}, {"en-US", "de"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spellingLanguages(c.localeNames), c.dictionaries) << ::testing::PrintToString(c.localeNames);
        EXPECT_EQ(pageLanguages(c.localeNames), c.tags) << ::testing::PrintToString(c.localeNames);
    }
}

}  // namespace
