/*
 * Decides whether a page may reach the user now, from gestures, earlier answers and the time.
 * Nothing here reads a clock: callers pass the time in, and pass PrintRequests a gesture count
 * that it compares with the one kept when the dialog closed.
 */
#include "browserwindow/hostrules/pagefloods.h"

#include <algorithm>

SchemeStep schemeStep(bool userGesture, bool hasApplication, bool allowedBefore) {
    if (!userGesture) return SchemeStep::Drop;
    if (!hasApplication) return SchemeStep::NoApplication;
    return allowedBefore ? SchemeStep::Launch : SchemeStep::Ask;
}

bool Gestures::takeForPopup() {
    // The count is stored, not a balance, so three gestures without a popup still allow just one.
    if (usedForPopup == count) return false;
    usedForPopup = count;
    return true;
}

Clock::duration printHold(unsigned cancelledInARow) {
    constexpr std::chrono::seconds first{10};
    constexpr std::chrono::seconds longest{300};
    if (cancelledInARow == 0) return first;
    // 10 s, 20 s, 40 s ... without overflowing the shift.
    unsigned doublings = std::min(cancelledInARow - 1, 8u);
    // The fifth Cancel gives 10 * 16 = 160 s; the sixth would give 320 and is cut to 300.
    return std::min<Clock::duration>(first * (1 << doublings), longest);
}

bool PrintRequests::mayShow(Clock::time_point now, unsigned long gesturesMade) const {
    return !open && (now >= heldUntil || gesturesMade != gesturesAtClose);
}

void PrintRequests::closed(bool printed, Clock::time_point now, unsigned long gesturesMade) {
    open = false;
    cancelledInARow = printed ? 0 : cancelledInARow + 1;
    // Needs the streak updated above: the first Cancel must count as 1.
    heldUntil = now + printHold(cancelledInARow);
    gesturesAtClose = gesturesMade;
}

void SignInRefusals::refused(const std::string& host, const std::string& realm, Clock::time_point now) {
    until[{host, realm}] = now + signInCancelHold;
}

bool SignInRefusals::held(const std::string& host, const std::string& realm, Clock::time_point now) const {
    auto found = until.find({host, realm});
    return found != until.end() && now < found->second;
}
