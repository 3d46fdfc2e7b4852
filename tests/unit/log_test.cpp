#include "support/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string_view>
#include <utility>

namespace {

TEST(LogLine, DateTimeMessageAndLineFeed) {
    EXPECT_EQ(formatLogLine({2026, 1, 5, 7, 3, 9}, "Result: 80070002"), "2026/01/05 07:03:09 Result: 80070002\n");
    EXPECT_EQ(formatLogLine({2026, 12, 31, 23, 59, 58}, ""), "2026/12/31 23:59:58 \n");
}

TEST(LogLine, ControlCharactersCannotBreakTheLine) {
    EXPECT_EQ(formatLogLine({2026, 1, 1, 0, 0, 0}, "a\nb\rc\td\x01"
                                                   "e\x7f"
                                                   "f"),
              "2026/01/01 00:00:00 a\\nb\\rc\\td\\x01e\\x7ff\n");
    EXPECT_EQ(formatLogLine({2026, 1, 1, 0, 0, 0}, "Zoë \\ \"x\""), "2026/01/01 00:00:00 Zoë \\ \"x\"\n");
}

TEST(LogLine, AMessageOfSeveralLinesIsJoinedIntoOne) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Locale not supported by C library.\n\tUsing the fallback 'C' locale.",
         "Locale not supported by C library. Using the fallback 'C' locale."},
        {"one\r\n  two  \n\n\t\n three\n", "one two three"},
        {"  alone\t", "alone"},
        {"a\tb \x01c", "a\tb \x01c"},  // within a line, the line's writer escapes what remains
        {"\n \n", ""},
        {"", ""},
    };
    for (const auto& [message, joined] : cases) EXPECT_EQ(joinedLines(message), joined) << message;
}

TEST(LogLine, WrittenToStandardErrorWithTheCurrentTime) {
    testing::internal::CaptureStderr();
    logLine("invalid RPC message: x\ny");
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(written, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d invalid RPC message: x\\ny\n)")))
        << written;
}

TEST(Hex8, EightLowercaseDigits) {
    EXPECT_EQ(hex8(static_cast<std::int32_t>(0x80070002)), "80070002");
    EXPECT_EQ(hex8(static_cast<std::int32_t>(0x8007139F)), "8007139f");
    EXPECT_EQ(hex8(0), "00000000");
    EXPECT_EQ(hex8(0x1F), "0000001f");
    EXPECT_EQ(hex8(-1), "ffffffff");
}

}  // namespace
