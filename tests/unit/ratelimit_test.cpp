#include "support/ratelimit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RateLimit, ThreeAMinuteInAnySlidingMinute) {
    RateLimit limit(3, 60s);
    RateLimit::Clock::time_point start;
    struct Step {
        std::chrono::milliseconds at;
        bool allowed;
    };
    const Step steps[] = {
        {0ms, true},       {10'000ms, true},  {20'000ms, true},
        {30'000ms, false}, {59'999ms, false},                     // still three in the last minute
        {60'000ms, true},                                         // the first has left the minute
        {60'001ms, false}, {70'000ms, true},                      // then the second
        {80'000ms, true},  {80'001ms, false}, {200'000ms, true},  // a quiet spell forgets everything
    };
    for (const Step& step : steps) EXPECT_EQ(limit.allow(start + step.at), step.allowed) << step.at.count() << " ms";
}

TEST(RateLimit, RefusalsDoNotCount) {
    RateLimit limit(1, 60s);
    RateLimit::Clock::time_point start;
    EXPECT_TRUE(limit.allow(start));
    for (int second = 1; second < 60; ++second) EXPECT_FALSE(limit.allow(start + std::chrono::seconds(second)));
    EXPECT_TRUE(limit.allow(start + 60s));
}

}  // namespace
