// On a 1024 x 768 screen the centred 1200 x 820 window overhangs every edge.
#include "road.h"

#include <gtest/gtest.h>

namespace {

TEST(SmallScreen, WindowIsCentredAtNegativeOrigin) {
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    Road road = startRoad(L"small", "close=messages");
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> host = entries(road.journal(), "HostWindow");
    ASSERT_FALSE(host.empty()) << dump(road.journal());
    // The system may clamp the size to the screen; the origin is the program's.
    EXPECT_EQ(host[0]["rect"].substr(0, 7), "-88,-26");
    EXPECT_TRUE(faults(road.journal()).empty());
}

}  // namespace
