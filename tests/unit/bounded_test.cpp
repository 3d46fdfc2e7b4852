/*
 * Runs boundedText, boundedAddress and boundedHost over one table and checks what a bounded string
 * must keep: its length in bytes, whole UTF-8 characters, and the parts that identify it. The
 * expected results are given as a start, an end and an optional middle, so a case need not spell
 * out where a long text is cut. For an address the middle matters most, since the end of a long
 * host has to survive next to a long path or user name.
 */
#include "browserwindow/hostrules/bounded.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Three bytes in UTF-8, and they count towards the limit: 65 letters bounded to 64 leave 61
// letters and the ellipsis.
const std::string ellipsis = "\u2026";

// Whether `text` is whole UTF-8: no character cut, none left unfinished.
bool isUtf8(const std::string& text) {
    // There is no step in the loop header, because the index moves by the length of the character
    // just checked.
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length. For example 0xC3 shifted right by 5 is
        // 6, so two bytes. A continuation byte such as 0xA9 matches none of the patterns and gives
        // 0, which is not a valid start.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // Has to come before the continuation bytes are read: it keeps the index inside the text,
        // and a length of 0 would leave the loop standing still.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Adds whole pieces, so the result may run past `bytes` but never ends inside a character: 64
// bytes of a three-byte character become 66. The piece must not be empty, or the loop would not
// end.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

struct Case {
    const char* what;
    std::function<std::string(std::string_view, std::size_t)> bound;
    std::string text;
    std::size_t limit;
    std::string start;        // what the result starts with
    std::string end;          // and ends with
    // Left empty when a case has nothing to check in the middle; find() reports an empty string at
    // position 0, so the check then passes.
    std::string within = {};  // and holds
};

TEST(Bounded, APageStringKeepsWhatIdentifiesItWithinTheLimitAndWholeCharacters) {
    const std::string megabyte(1 << 20, 'T');
    const std::string dataAddress = "data:text/html;base64," + repeated("PGgxPkhlbGxvPC9oMT4=", 2 << 20);
    // 336 bytes, more than the 128 given to the host alone, so the cut has to fall among the
    // repeated letters for both ends to remain.
    const std::string longHost = "login.bank.example." + std::string(300, 'a') + ".attacker.example";
    const Case cases[] = {
        {"a short title", boundedText, "Sign in", 64, "Sign in", "Sign in"},
        {"exactly the limit", boundedText, std::string(64, 'x'), 64, std::string(64, 'x'), "x"},
        {"one byte more", boundedText, std::string(65, 'x'), 64, std::string(61, 'x') + ellipsis, ellipsis},
        {"a 1 MB title", boundedText, megabyte, shownLength, "TTTT", "T" + ellipsis},
        {"two-byte characters", boundedText, repeated("\u00e9", 1000), 64, "\u00e9\u00e9", "\u00e9" + ellipsis},
        {"three-byte characters", boundedText, repeated("\u4e16", 1000), 64, "\u4e16", "\u4e16" + ellipsis},
        {"four-byte characters", boundedText, repeated("\U0001F600", 1000), 64, "\U0001F600", "\U0001F600" + ellipsis},
        {"a short address", boundedAddress, "https://example.org/a", 64, "https://example.org/a", "/a"},
        {"a 2 MB data: address", boundedAddress, dataAddress, shownLength, "data:text/html;base64,PGgx", ellipsis},
        {"a long path", boundedAddress, "https://app.example.com/" + megabyte, shownLength,
         "https://app.example.com/TTT", "T" + ellipsis},
        {"a host of 300 characters", boundedAddress, "https://" + longHost + "/path/" + megabyte, shownLength,
         "https://login.bank.example.aaa", "T" + ellipsis, "aaa" + ellipsis + "aaa"},
        {"a host of 300 characters keeps its end", boundedAddress, "https://" + longHost + "/path/" + megabyte,
         shownLength, "https://", "T" + ellipsis, "aaa.attacker.example/path/TTT"},
        {"a host alone", boundedHost, longHost, 128, "login.bank.example.aaa", "aaa.attacker.example"},
        {"a user name that looks like a host", boundedAddress,
         "https://login.bank.example." + std::string(2000, 'u') + "@attacker.example/", 128, "https://login.bank",
         ellipsis + "@attacker.example/"},
        {"all of it in a small limit", boundedAddress,
         "verylongscheme://" + std::string(100, 'u') + "@" + longHost + "/" + megabyte, 64, "verylongscheme://uu",
         "T" + ellipsis, "@login"},
        {"an international host", boundedAddress, "https://b\u00fccher.\u4f8b\u3048.jp/" + repeated("\u00e4", 4000),
         shownLength, "https://b\u00fccher.\u4f8b\u3048.jp/\u00e4", "\u00e4" + ellipsis},
        {"an international host too long", boundedHost, repeated("\u4f8b", 600) + ".jp", 64, "\u4f8b\u4f8b",
         "\u4f8b.jp"},
        {"a port and a query", boundedAddress, "http://127.0.0.1:8080?q=" + megabyte, shownLength,
         "http://127.0.0.1:8080?q=TTT", "T" + ellipsis},
        {"an address without a host", boundedAddress, "mailto:" + repeated("someone", 5000), 64, "mailto:someone",
         ellipsis},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::string bounded = test.bound(test.text, test.limit);
        EXPECT_LE(bounded.size(), test.limit);
        EXPECT_TRUE(isUtf8(bounded)) << bounded;
        EXPECT_TRUE(bounded.starts_with(test.start)) << bounded;
        EXPECT_TRUE(bounded.ends_with(test.end)) << bounded;
        EXPECT_NE(bounded.find(test.within), std::string::npos) << bounded;
        // Text that already fits must come back untouched: 64 letters in a limit of 64 get no
        // ellipsis.
        if (test.text.size() <= test.limit) EXPECT_EQ(bounded, test.text);
    }
}

}  // namespace
