// Helpers shared by the bridge tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "browserwindow/bridge.h"
#include "support/log.h"

// What the JSON reader itself says of `text` (without its exception's name, "[json.exception.
// parse_error.101] "), or "" when it reads it. Where the bridge passes on the reader's
// description of a malformed message, the tests compare with this, never with a wording that
// changes between the reader's versions.
inline std::string readerSays(const std::string& text) {
    try {
        (void)nlohmann::json::parse(text);
        return "";
    } catch (const nlohmann::json::exception& problem) {
        const std::string what = problem.what();
        return what.substr(what.find("] ") + 2);
    }
}

// The reply script for the id written as `idText`, spelled out independently of
// the code under test.
inline std::string expectedReply(std::string_view idText) {
    const std::string id(idText);
    return "window._rpc[" + id + "].resolve(null); window._rpc[" + id + "] = undefined";
}

// A bridge whose tasks and scripts are only recorded.
struct RecordingBridge {
    RecordingBridge() = default;
    RecordingBridge(const RecordingBridge&) = delete;  // the handler points at this object
    RecordingBridge& operator=(const RecordingBridge&) = delete;

    std::vector<Task> tasks;
    std::vector<std::string> scripts;
    std::function<void(const std::string&)> handler =
        makeBridge([this](Task task) { tasks.push_back(std::move(task)); },
                   [this](const std::string& s) { scripts.push_back(s); });
};

// What the logger writes for `message`, less the 20-character timestamp
// "YYYY/MM/DD hh:mm:ss " that begins every line.
inline std::string logLineAfterTimestamp(std::string_view message) {
    return formatLogLine(LocalTime{2001, 2, 3, 4, 5, 6}, message).substr(20);
}

// Checks that `captured` (standard error) is exactly one log line for `message`.
inline void expectOneLogLine(const std::string& captured, std::string_view message) {
    ASSERT_GE(captured.size(), 20u) << captured;
    for (std::size_t i = 0; i < 19; ++i) {
        const bool digit = captured[i] >= '0' && captured[i] <= '9';
        const char separator = i == 4 || i == 7 ? '/' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : 0;
        EXPECT_TRUE(separator ? captured[i] == separator : digit) << "timestamp: " << captured.substr(0, 20);
    }
    EXPECT_EQ(captured[19], ' ');
    EXPECT_EQ(captured.substr(20), logLineAfterTimestamp(message));
}
