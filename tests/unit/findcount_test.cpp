/*
 * Plays short scripts of moves on a FindCount and compares its text, covering wrapping at both
 * ends, no matches and too many matches.
 */
#include "browserwindow/hostrules/findcount.h"

#include <gtest/gtest.h>

namespace {

TEST(FindCount, CountsAndWraps) {
    struct Case {
        const char* moves;  // r: restart with `matches`, n: next, p: previous
        unsigned matches;
        const char* text;
    };
    // "rppn" with 3 matches goes from 1 back to 3, then 2, then forward to 3. Exactly 1000 matches
    // still show a position.
    const Case cases[] = {
        {"r", 0, "No matches"},
        {"r", 3, "1 of 3"},
        {"rn", 3, "2 of 3"},
        {"rnnn", 3, "1 of 3"},
        {"rp", 3, "3 of 3"},
        {"rppn", 3, "3 of 3"},
        {"rn", 1, "1 of 1"},
        {"rpn", 0, "No matches"},
        {"rnr", 5, "1 of 5"},
        {"r", 1000, "1 of 1000"},
        {"rn", 4294967295u, "More than 1000 matches"},
    };
    for (const Case& c : cases) {
        FindCount count;
        for (const char* move = c.moves; *move; ++move) {
            if (*move == 'r') count.restart(c.matches);
            if (*move == 'n') count.next();
            if (*move == 'p') count.previous();
        }
        EXPECT_EQ(count.text(), c.text) << c.moves << " " << c.matches;
    }
}

}  // namespace
