#include "browserwindow/hostrules/zoom.h"

#include <gtest/gtest.h>

namespace {

TEST(Zoom, StepsThroughTheBrowserLevels) {
    struct Case {
        double level;
        double in;
        double out;
    };
    const Case cases[] = {
        {1.0, 1.1, 0.9},        {1.1, 1.25, 1.0}, {1.25, 1.5, 1.1}, {0.9, 1.0, 0.8}, {0.67, 0.8, 0.5},
        {0.5, 0.67, 0.3},       {2.5, 3.0, 2.0},  {3.0, 3.0, 2.5},  {0.3, 0.5, 0.3},  // the ends hold
        {5.0, 3.0, 3.0},        {0.1, 0.3, 0.3},                                      // beyond them: back inside
        {1.2, 1.25, 1.1},       {0.95, 1.0, 0.9},  // between two: the nearer step each way
        {1.1000001, 1.25, 1.0},                    // the engine's double of a step is that step
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoomedIn(c.level), c.in) << c.level;
        EXPECT_DOUBLE_EQ(zoomedOut(c.level), c.out) << c.level;
    }
}

TEST(Zoom, EveryStepIsReachedFromTheDefaultAndBack) {
    double level = 1.0;
    int steps = 0;
    while (zoomedIn(level) != level) level = zoomedIn(level), ++steps;
    EXPECT_EQ(steps, 7);
    while (zoomedOut(level) != level) level = zoomedOut(level), --steps;
    EXPECT_EQ(steps, -5);
    EXPECT_DOUBLE_EQ(level, 0.3);
}

}  // namespace
