// Diagnostics: one timestamped line per message on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct LocalTime {
    int year, month, day, hour, minute, second;
};

// "YYYY/MM/DD hh:mm:ss message\n"; control characters in the message are escaped
// so that one message always stays one line.
std::string formatLogLine(const LocalTime& time, std::string_view message);

// A message of several lines (a library's warning, say) as one line: its lines without their
// surrounding blanks, joined by a space, empty ones dropped.
std::string joinedLines(std::string_view message);

// Writes the line for `message` with the current local time to standard error.
void logLine(std::string_view message);

// An HRESULT or other 32-bit code as eight lowercase hexadecimal digits.
std::string hex8(std::int32_t code);
