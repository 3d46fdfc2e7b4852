#include "browserwindow/hostrules/pagefloods.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

Clock::time_point at(int second) { return Clock::time_point{} + seconds(1000 + second); }

struct SchemeCase {
    bool gesture;
    bool application;
    bool allowed;
    SchemeStep step;
};

TEST(PageFloods, AnotherApplicationsLinkGoesAnywhereOnlyAfterAGesture) {
    const SchemeCase cases[] = {
        {false, true, false, SchemeStep::Drop},
        {false, true, true, SchemeStep::Drop},    // not even what the user opened before
        {false, false, false, SchemeStep::Drop},  // and no notice either
        {true, false, false, SchemeStep::NoApplication},
        {true, true, false, SchemeStep::Ask},
        {true, true, true, SchemeStep::Launch},
    };
    for (const SchemeCase& test : cases)
        EXPECT_EQ(schemeStep(test.gesture, test.application, test.allowed), test.step)
            << test.gesture << test.application << test.allowed;
}

TEST(PageFloods, EachGestureOpensOneWindow) {
    Gestures gestures;
    EXPECT_FALSE(gestures.takeForPopup()) << "no gesture yet";
    gestures.gesture();
    EXPECT_TRUE(gestures.takeForPopup());
    for (int call = 0; call < 199; ++call) EXPECT_FALSE(gestures.takeForPopup()) << call;
    gestures.gesture();
    gestures.gesture();  // two before the page opened one: still one window
    EXPECT_TRUE(gestures.takeForPopup());
    EXPECT_FALSE(gestures.takeForPopup());
    EXPECT_EQ(gestures.made(), 3u);
}

TEST(PageFloods, ThePrintHoldDoublesWithEachCancelInARow) {
    const std::pair<unsigned, int> cases[] = {{0, 10},  {1, 10},  {2, 20},  {3, 40},           {4, 80},
                                              {5, 160}, {6, 300}, {9, 300}, {4000000000u, 300}};
    for (auto [cancels, hold] : cases) EXPECT_EQ(printHold(cancels), seconds(hold)) << cancels;
}

// A print() at a time, and whether its dialog shows; "close" events end the open dialog.
struct PrintStep {
    const char* what;
    int second;
    enum { Ask, Cancel, Print, Gesture } kind;
    bool shows;  // for Ask
};

TEST(PageFloods, PrintCallsAreHeardOncePerDialogAndNotAgainUntilTheHoldOrAGesture) {
    const PrintStep steps[] = {
        {"the first print()", 0, PrintStep::Ask, true},
        {"another while it is open", 1, PrintStep::Ask, false},
        {"cancelled", 2, PrintStep::Cancel, false},
        {"a loop's next call", 3, PrintStep::Ask, false},
        {"still held", 11, PrintStep::Ask, false},
        {"after 10 s", 12, PrintStep::Ask, true},
        {"cancelled again", 13, PrintStep::Cancel, false},
        {"held twice as long", 32, PrintStep::Ask, false},
        {"after 20 s", 33, PrintStep::Ask, true},
        {"printed", 34, PrintStep::Print, false},
        {"held 10 s after printing", 43, PrintStep::Ask, false},
        {"a click in the page", 43, PrintStep::Gesture, false},
        {"lifts the hold", 43, PrintStep::Ask, true},
        {"cancelled", 44, PrintStep::Cancel, false},
        {"held again, from the first", 53, PrintStep::Ask, false},
        {"a key in the page", 53, PrintStep::Gesture, false},
        {"lifts it again", 53, PrintStep::Ask, true},
    };
    PrintRequests requests;
    unsigned long gestures = 0;
    for (const PrintStep& step : steps) {
        switch (step.kind) {
        case PrintStep::Ask: {
            bool shows = requests.mayShow(at(step.second), gestures);
            EXPECT_EQ(shows, step.shows) << step.what;
            if (shows) requests.shown();
            break;
        }
        case PrintStep::Cancel: requests.closed(false, at(step.second), gestures); break;
        case PrintStep::Print: requests.closed(true, at(step.second), gestures); break;
        case PrintStep::Gesture: ++gestures; break;
        }
    }
}

struct RefusalCase {
    const char* host;
    const char* realm;
    int second;
    bool held;
};

TEST(PageFloods, ASignInCancelHoldsForItsHostAndRealmForAMinute) {
    SignInRefusals refusals;
    refusals.refused("app.example.com", "Staff", at(0));
    const RefusalCase cases[] = {
        {"app.example.com", "Staff", 0, true},    {"app.example.com", "Staff", 59, true},
        {"app.example.com", "Staff", 60, false},  {"app.example.com", "Others", 1, false},
        {"other.example.com", "Staff", 1, false}, {"app.example.com", "", 1, false},
    };
    for (const RefusalCase& test : cases)
        EXPECT_EQ(refusals.held(test.host, test.realm, at(test.second)), test.held)
            << test.host << " " << test.realm << " " << test.second;
    refusals.refused("app.example.com", "Staff", at(50));
    EXPECT_TRUE(refusals.held("app.example.com", "Staff", at(109))) << "a later Cancel holds from then";
}

}  // namespace
