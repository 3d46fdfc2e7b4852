#include "browserwindow/hostrules/schemes.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    std::string_view address;
    std::string_view scheme;
    bool elsewhere;
};

TEST(Schemes, AddressesOfOtherApplicationsAreThoseWhoseSchemeTheEngineDoesNotLoad) {
    const AddressCase cases[] = {
        {"mailto:someone@example.com", "mailto", true},
        {"MAILTO:someone@example.com", "mailto", true},
        {"tel:+441234567890", "tel", true},
        {"zoommtg://zoom.us/join?confno=1", "zoommtg", true},
        {"ms-teams:/l/meetup-join/x", "ms-teams", true},
        {"web+app:open", "web+app", true},
        {"x.y-z+1:thing", "x.y-z+1", true},
        {"https://app.example.com/", "https", false},
        {"HTTP://app.example.com/", "http", false},
        {"file:///home/user/a.pdf", "file", false},
        {"data:text/plain,hi", "data", false},
        {"blob:https://app.example.com/0a1b", "blob", false},
        {"about:blank", "about", false},
        {"javascript:void(0)", "javascript", false},
        {"resource:///org/app/page.html", "resource", false},
        {"wss://app.example.com/socket", "wss", false},
        {"ws://app.example.com/socket", "ws", false},
        // Not a scheme at all: relative addresses, which the engine resolves itself.
        {"page.html", "", false},
        {"/path:with-colon", "", false},
        {"1tel:123", "", false},
        {"tel ephone:123", "", false},
        {":nothing", "", false},
        {"", "", false},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(schemeOf(c.address), c.scheme) << c.address;
        EXPECT_EQ(opensElsewhere(c.address), c.elsewhere) << c.address;
    }
}

TEST(Schemes, TheSiteIsThePagesHostWithAPortOfItsOwn) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://app.example.com/inbox?x=1", "app.example.com"},
        {"https://user:secret@App.Example.com:443/", "app.example.com"},
        {"http://127.0.0.1:8080/page.html", "127.0.0.1:8080"},
        {"https://[::1]:8443/", "[::1]:8443"},
        {"blob:https://app.example.com/0a1b", "app.example.com"},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"", ""},
    };
    for (const auto& [page, site] : cases) EXPECT_EQ(siteOf(page), site) << page;
}

TEST(Schemes, TheQuestionNamesTheSiteAndTheApplication) {
    SchemeQuestion question = schemeQuestion("app.example.com", "Evolution");
    EXPECT_EQ(question.heading, "Open Evolution?");
    EXPECT_EQ(question.body, "Allow app.example.com to open this link with Evolution?");
    EXPECT_EQ(schemeQuestion("", "Zoom").body, "Allow this page to open this link with Zoom?");
    EXPECT_EQ(noApplicationNotice("zoommtg"), "No application can open \u201czoommtg:\u201d links");
}

TEST(Schemes, OnlyAnOpenIsKeptForItsOriginAndScheme) {
    SchemeAnswers answers;
    EXPECT_FALSE(answers.allowed("https://app.example.com", "mailto"));
    answers.allow("https://app.example.com", "mailto");
    EXPECT_TRUE(answers.allowed("https://app.example.com", "mailto"));
    EXPECT_FALSE(answers.allowed("https://app.example.com", "tel"));
    EXPECT_FALSE(answers.allowed("https://other.example.com", "mailto"));
    EXPECT_FALSE(answers.allowed("http://app.example.com", "mailto"));
}

}  // namespace
