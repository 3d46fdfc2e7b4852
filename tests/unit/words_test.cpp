#include "browserwindow/hostrules/findcount.h"
#include "browserwindow/hostrules/loadfailure.h"
#include "browserwindow/hostrules/permissionrules.h"
#include "browserwindow/hostrules/popuprules.h"
#include "browserwindow/hostrules/words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// A catalog as gettext's would give it, with a plural form of its own for more than one.
const std::map<std::string, std::string> german = {
    {"No matches", "Keine Treffer"},
    {"{{current}} of {{total}}", "{{current}} von {{total}}"},
    {"know your location", "Ihren Standort ermitteln"},
    {"use your camera and microphone", "Ihre Kamera und Ihr Mikrofon verwenden"},
    {"{{first}} and {{second}}", "{{first}} und {{second}}"},
    {"{{site}} wants to {{wishes}}.", "{{site}} möchte {{wishes}}."},
    {"{{origin}} — {{title}}", "{{origin}} – {{title}}"},
    {"Cannot Reach {{host}}", "{{host}} ist nicht erreichbar"},
    {"en", "de"},
    {"Try Again", "Erneut versuchen"},
    {"The connection to the server failed.", "Die Verbindung zum Server ist fehlgeschlagen."},
    {"The Page Stopped Working", "Die Seite funktioniert nicht mehr"},
    {"Something went wrong while showing this page, again and again, so this window stopped loading it.",
     "Beim Anzeigen dieser Seite ist immer wieder ein Fehler aufgetreten, daher lädt dieses Fenster sie nicht mehr."},
    {"Reload", "Neu laden"},
};

const char* lookUp(const char* id) {
    auto found = german.find(id);
    return found == german.end() ? id : found->second.c_str();
}

const char* lookUpPlural(const char* one, const char*, unsigned long count) {
    return count == 1 ? one : std::strcmp(one, "More than {{count}} match") == 0 ? "Mehr als {{count}} Treffer" : one;
}

// The rules in German for the test's length, English again after it.
struct InGerman : testing::Test {
    InGerman() { useLanguage(lookUp, lookUpPlural); }
    ~InGerman() override {
        useLanguage([](const char* id) { return id; },
                    [](const char* one, const char* many, unsigned long count) { return count == 1 ? one : many; });
    }
};

TEST_F(InGerman, EveryRuleSpeaksTheInstalledLanguage) {
    FindCount none, some, many;
    none.restart(0);
    some.restart(12);
    many.restart(5000);
    const struct {
        std::string said, expected;
    } cases[] = {
        {none.text(), "Keine Treffer"},
        {some.text(), "1 von 12"},
        {many.text(), "Mehr als 1000 Treffer"},
        {permissionQuestion("https://a.example", Location | Camera | Microphone),
         "https://a.example möchte Ihren Standort ermitteln und Ihre Kamera und Ihr Mikrofon verwenden."},
        {popupTitle("Anmelden", "https://a.example/login"), "https://a.example – Anmelden"},
        {std::string(explainLoadFailure(LoadFailure::Other)), "Die Verbindung zum Server ist fehlgeschlagen."},
        {fillErrorPage("<html lang=\"{{lang}}\"><h1>{{title}}</h1><a>{{tryAgain}}</a>", "<a.example>", "", ""),
         "<html lang=\"de\"><h1>&lt;a.example&gt; ist nicht erreichbar</h1><a>Erneut versuchen</a>"},
        {fillStoppedPage("<h1>{{title}}</h1><p>{{reason}}</p><a>{{tryAgain}}</a>", ""),
         "<h1>Die Seite funktioniert nicht mehr</h1><p>Beim Anzeigen dieser Seite ist immer wieder ein Fehler "
         "aufgetreten, daher lädt dieses Fenster sie nicht mehr.</p><a>Neu laden</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.said, c.expected);
}

TEST(Words, FieldsAreFilledOnceInAnyOrder) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"{{b}} before {{a}}", "2 before 1"},
        {"{{a}}{{a}}", "11"},
        {"{{c}} {{a", "{{c}} {{a"},  // no such field, or no closing braces: as written
        {"{{b}}", "2"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fillFields(c.text, {{"a", "1"}, {"b", "2"}}), c.expected) << c.text;
    EXPECT_EQ(fillFields("{{a}}", {{"a", "{{b}}"}, {"b", "no"}}), "{{b}}");  // a value is not filled in again
}

}  // namespace
