/*
 * Checks the decoding of a single JSON string literal, quotes included, into UTF-8. One table
 * lists literals with their decoded text, the other lists input that must be refused with the
 * output left alone.
 */
#include "browserwindow/jsonstring.h"

#include <gtest/gtest.h>

namespace {

struct Decoded {
    const char* literal;
    std::string text;
};

TEST(JsonString, DecodesEscapesAndKeepsSurrogateMistakesAsReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    const Decoded cases[] = {
        {R"("")", ""},
        {R"("plain text")", "plain text"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9 \u00E9 é")", "\xC3\xA9 \xC3\xA9 \xC3\xA9"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\u20ac")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00 😀")", "\xF0\x9F\x98\x80 \xF0\x9F\x98\x80"},
        {R"("a\ud800b")", "a" + replacement + "b"},
        {R"("\udc00")", replacement},
        {R"("\ud800")", replacement},
        {R"("\ud800\ud800\udc00")", replacement + "\xF0\x90\x80\x80"},
        {R"("\udc00\ud800")", replacement + replacement},
        {R"("\ud800\u0041")", replacement + "A"},
    };
    for (const Decoded& c : cases) {
        std::string text = "unchanged";
        EXPECT_TRUE(decodeJsonString(c.literal, text)) << c.literal;
        EXPECT_EQ(text, c.text) << c.literal;
    }
}

TEST(JsonString, RefusesAnythingButOneLiteral) {
    const char* refused[] = {
        "",        R"(")",    "abc",       R"("abc)",     R"(abc")",         R"("a"b")",
        R"("a\")", R"("\x")", R"("\u12")", R"("\u12g4")", "\"tab\there\"",   R"("a" )",
        R"( "a")", "null",    "42",        R"("\)",       R"("\ud800\u12")",
    };
    for (const char* literal : refused) {
        std::string text = "unchanged";
        EXPECT_FALSE(decodeJsonString(literal, text)) << literal;
        EXPECT_EQ(text, "unchanged") << literal;
    }
}

}  // namespace
