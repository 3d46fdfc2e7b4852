// How often a page may make its host ask the user something or open a window: what a page can
// do only after a click or a key of the user's in it (a gesture), and how long the user's no
// holds. A page that loops must not bring a question straight back after the user's answer.
// Portable: no toolkit headers.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>

using Clock = std::chrono::steady_clock;

// What becomes of a page's navigation to another application's scheme.
enum class SchemeStep {
    Drop,           // without a gesture: nothing, and no word of it (as Chrome does)
    NoApplication,  // a notice that nothing on the desktop opens such links
    Launch,         // to the desktop at once: the user opened such a link from this origin before
    Ask,            // the question whether the application may open it
};
SchemeStep schemeStep(bool userGesture, bool hasApplication, bool allowedBefore);

// The user's gestures in one page's view, and what they were used for. Each gesture allows one
// new window: the first window.open uses it up, whatever the script asks for after it.
class Gestures {
public:
    void gesture() { ++count; }
    unsigned long made() const { return count; }
    // Whether a new window may open now; if so, the gesture is used up.
    bool takeForPopup();

private:
    unsigned long count = 0;
    unsigned long usedForPopup = 0;
};

// How long a page's print() calls are not heard after the user closed the print dialog it
// brought: 10 s after printing, and after a Cancel twice as long as after the one before it,
// from 10 s up to 5 minutes (a person does not print a page twice within seconds; Chrome's rule
// is the same with 2 s to 32 s). A gesture in the page since that dialog lifts the hold: a print
// button clicked again prints.
Clock::duration printHold(unsigned cancelledInARow);

class PrintRequests {
public:
    // Whether a page's print() shows the print dialog now: not while a print dialog of the
    // view's is open, nor during the hold unless the user acted in the page since then.
    bool mayShow(Clock::time_point now, unsigned long gesturesMade) const;
    void shown() { open = true; }
    void closed(bool printed, Clock::time_point now, unsigned long gesturesMade);

private:
    bool open = false;
    unsigned cancelledInARow = 0;
    Clock::time_point heldUntil{};
    unsigned long gesturesAtClose = 0;
};

// How long the user's Cancel of a sign-in holds for that site and realm: long enough that a page
// asking again and again, in a loop, shows the page the site sent with its refusal while the user
// reads it or closes the window; short enough that a later visit asks again.
inline constexpr std::chrono::seconds signInCancelHold{60};

// The sign-ins the user cancelled, per host and realm, and whether one still holds.
class SignInRefusals {
public:
    void refused(const std::string& host, const std::string& realm, Clock::time_point now);
    bool held(const std::string& host, const std::string& realm, Clock::time_point now) const;

private:
    std::map<std::pair<std::string, std::string>, Clock::time_point> until;
};
