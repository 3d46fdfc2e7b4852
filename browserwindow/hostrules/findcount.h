// Where the find bar stands among the matches of its text: the engine reports how many there
// are and whether the next one was found, not which one is selected.
#pragma once

#include <string>

struct FindCount {
    // The engine counts up to this many; past it only "more" is known.
    static constexpr unsigned limit = 1000;

    unsigned current = 0;  // 1-based; 0 while nothing is selected
    unsigned total = 0;    // more than `limit`: too many to count

    // A new search: the first match selected when there is one.
    void restart(unsigned matches);
    // The selection moved on by one, wrapping around at either end.
    void next();
    void previous();
    // "3 of 12", "No matches", "More than 1000 matches".
    std::string text() const;
};
