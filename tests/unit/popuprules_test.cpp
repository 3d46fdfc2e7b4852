#include "browserwindow/hostrules/popuprules.h"

#include <gtest/gtest.h>

namespace {

struct OriginCase {
    const char* address;
    const char* origin;
};

TEST(PopupRules, TheOriginIsSchemeHostAndAPortOtherThanTheSchemesOwn) {
    const OriginCase cases[] = {
        {"https://example.org/path?q=1#part", "https://example.org"},
        {"https://example.org:443/", "https://example.org"},
        {"http://example.org:80", "http://example.org"},
        {"https://example.org:80/", "https://example.org:80"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"https://[2001:db8::1]/", "https://[2001:db8::1]"},
        {"HTTPS://Example.ORG/", "https://example.org"},
        {"https://example.org:/", "https://example.org"},
        {"wss://example.org:443/socket", "wss://example.org"},
        {"ftp://example.org:21/", "ftp://example.org:21"},
        // What stands before an @ is a user name, whatever it looks like.
        {"https://bank.example@evil.example/", "https://evil.example"},
        {"https://user:secret@host.example:444/", "https://host.example:444"},
        {"https://host.example?next=a@evil.example", "https://host.example"},
        {"https://host.example#@evil.example", "https://host.example"},
        {"blob:https://example.org/0b8f-11aa", "https://example.org"},
        {"about:blank", "about:blank"},
        {"about:blank#top", "about:blank"},
        {"data:text/html,<title>Bank</title>", "data:"},
        {"file:///home/user/page.html", "file://"},
        {"", ""},
    };
    for (const OriginCase& test : cases) EXPECT_EQ(originOf(test.address), test.origin) << test.address;
}

struct TitleCase {
    const char* title;
    const char* address;
    const char* windowTitle;
};

TEST(PopupRules, TheTitleShowsTheOriginFirst) {
    const TitleCase cases[] = {
        {"Sign in", "https://accounts.example.org/login", "https://accounts.example.org \u2014 Sign in"},
        {"Sign in", "http://127.0.0.1:8000/", "http://127.0.0.1:8000 \u2014 Sign in"},
        {"", "https://example.org/", "https://example.org"},
        {"  \n", "https://example.org/", "https://example.org"},
        {"  Sign in ", "https://example.org/", "https://example.org \u2014 Sign in"},
        {"", "about:blank", "about:blank"},
        {"Sign in", "", "Sign in"},
        {"", "", ""},
        // A title that names another origin comes after the real one.
        {"https://bank.example \u2014 Sign in", "http://evil.example:8000/",
         "http://evil.example:8000 \u2014 https://bank.example \u2014 Sign in"},
    };
    for (const TitleCase& test : cases)
        EXPECT_EQ(popupTitle(test.title, test.address), test.windowTitle) << test.title << " at " << test.address;
}

struct SizeCase {
    int width, height;
    PopupSize screen;
    int expectedWidth, expectedHeight;
};

TEST(PopupRules, TheSizeAskedForOrTheDefaultWithinTheScreenAndNoSmallerThanTheSmallest) {
    constexpr PopupSize screen{1920, 1048};
    const SizeCase cases[] = {
        {500, 400, screen, 500, 400},
        {0, 0, screen, 800, 600},
        {0, 300, screen, 800, 300},
        {-5, 10, screen, 800, 100},
        {100000, 100000, screen, 1920, 1048},
        {1920, 1049, screen, 1920, 1048},
        {1, 1, screen, 100, 100},
        {99, 101, screen, 100, 101},
        {2147483647, 500, screen, 1920, 500},
        {0, 0, {640, 480}, 640, 480},   // the default on a small screen
        {500, 400, {50, 0}, 100, 100},  // a screen that tells no size
    };
    for (const SizeCase& test : cases) {
        PopupSize size = popupSize(test.width, test.height, test.screen);
        EXPECT_EQ(size.width, test.expectedWidth) << test.width << "x" << test.height;
        EXPECT_EQ(size.height, test.expectedHeight) << test.width << "x" << test.height;
    }
}

}  // namespace
