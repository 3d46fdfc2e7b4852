#include "browserwindow/geometry.h"
#include "launcher/constants.h"

#include <gtest/gtest.h>

namespace {

TEST(Notice, TextIsTwoParagraphsOf184Characters) {
    EXPECT_EQ(missingRuntimeText.size(), 184u);
    EXPECT_EQ(missingRuntimeText.find('\r'), std::string_view::npos);
    std::size_t gap = missingRuntimeText.find("\n\n");
    ASSERT_NE(gap, std::string_view::npos);
    EXPECT_EQ(missingRuntimeText.find('\n', gap + 2), std::string_view::npos);
    EXPECT_EQ(missingRuntimeText.substr(0, gap),
              "Mirvane needs Microsoft Edge WebView2, which comes with Windows 10 and 11.");
    EXPECT_TRUE(missingRuntimeText.ends_with("and Mirvane on the web."));
}

TEST(Addresses, DownloadPageAndAppRoot) {
    EXPECT_EQ(productName, "Mirvane");
    EXPECT_TRUE(runtimeDownloadAddress.starts_with("https://"));
    EXPECT_TRUE(runtimeDownloadAddress.ends_with("/fwlink/p/?LinkId=2124703"));
    EXPECT_TRUE(appAddress.starts_with("https://"));
}

struct CentreCase {
    int screen;
    unsigned size;
    int expected;
};

TEST(CentredOrigin, HalvesTowardsMinusInfinity) {
    const CentreCase cases[] = {
        {1920, 1200, 360}, {1080, 820, 130}, {1024, 1200, -88}, {768, 820, -26},
        {1025, 1200, -88}, {1201, 1200, 0},  {1199, 1200, -1},  {1200, 1200, 0},
    };
    for (const CentreCase& c : cases)
        EXPECT_EQ(centredOrigin(c.screen, c.size), c.expected) << c.screen << " - " << c.size;
}

}  // namespace
