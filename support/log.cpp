/*
 * Turns a message into one stamped line on standard error. logLine reads the clock, has
 * formatLogLine build the whole text and hands it to a single fwrite. joinedLines and hex8 only
 * shape text for callers.
 */
#include "support/log.h"

#include <cstdio>
#include <ctime>

std::string formatLogLine(const LocalTime& time, std::string_view message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    std::string line = stamp;
    line.reserve(line.size() + message.size() + 1);
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass through; as negative chars they
    // would count as below 0x20 and be escaped.
    for (unsigned char c : message) {
        switch (c) {
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Room for four characters and the terminator: byte 0x1b becomes \x1b.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                line += escaped;
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    line += '\n';
    return line;
}

std::string joinedLines(std::string_view message) {
    constexpr std::string_view blanks = " \t\r";
    std::string joined;
    while (!message.empty()) {
        std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        // The last line needs its own case: npos + 1 wraps to 0, and the loop would never end.
        message = end == std::string_view::npos ? std::string_view{} : message.substr(end + 1);
        std::size_t first = line.find_first_not_of(blanks);
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    return joined;
}

void logLine(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0.
    LocalTime time{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    std::string line = formatLogLine(time, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string hex8(std::int32_t code) {
    char text[9];
    // The cast keeps the bits, so -1 gives ffffffff.
    std::snprintf(text, sizeof text, "%08x", static_cast<std::uint32_t>(code));
    return text;
}
