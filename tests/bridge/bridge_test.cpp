// The message handler the view installs: replies go through posted tasks, in
// the order the messages arrived.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browserwindow/bridge.h"
#include "test_support.h"

namespace {

TEST(Bridge, RepliesInArrivalOrder) {
    RecordingBridge bridge;
    testing::internal::CaptureStderr();
    bridge.handler(R"({"id":3,"method":"c"})");
    bridge.handler(R"({"id":1,"method":"a","params":[{"x":1}]})");
    bridge.handler(R"({"id":"2"})");
    bridge.handler("null");
    bridge.handler(R"({"id":-2})");
    const std::string log = testing::internal::GetCapturedStderr();
    expectOneLogLine(log, "invalid RPC message: \"id\" is not an integer");

    ASSERT_EQ(bridge.tasks.size(), 4u);
    EXPECT_TRUE(bridge.scripts.empty());
    for (const Task& task : bridge.tasks) {
        task();
    }
    const std::vector<std::string> expected = {expectedReply("3"), expectedReply("1"), expectedReply("0"),
                                               expectedReply("-2")};
    EXPECT_EQ(bridge.scripts, expected);
}

TEST(Bridge, EachTaskRunsItsScriptOncePerRun) {
    RecordingBridge bridge;
    bridge.handler(R"({"id":41})");
    bridge.handler(R"({"id":42})");
    ASSERT_EQ(bridge.tasks.size(), 2u);
    bridge.tasks[1]();
    EXPECT_EQ(bridge.scripts, std::vector<std::string>{expectedReply("42")});
    bridge.tasks[0]();
    EXPECT_EQ(bridge.scripts, (std::vector<std::string>{expectedReply("42"), expectedReply("41")}));
}

// The window may run a queued task after the view, and its handler, are gone.
TEST(Bridge, QueuedReplyOutlivesTheHandler) {
    std::vector<Task> tasks;
    auto scripts = std::make_shared<std::vector<std::string>>();
    auto handler = std::make_unique<std::function<void(const std::string&)>>(
        makeBridge([&tasks](Task task) { tasks.push_back(std::move(task)); },
                   [scripts](const std::string& s) { scripts->push_back(s); }));
    (*handler)(R"({"id":9,"method":"later"})");
    handler.reset();
    ASSERT_EQ(tasks.size(), 1u);
    tasks.front()();
    EXPECT_EQ(*scripts, std::vector<std::string>{expectedReply("9")});
}

TEST(Bridge, LongErrorsAreShortened) {
    // The parser's description quotes the unterminated string it was reading.
    const std::string message = R"({"params":[")" + std::string(1 << 20, 'a');
    RecordingBridge bridge;
    testing::internal::CaptureStderr();
    bridge.handler(message);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(log.size(), 400u);
    EXPECT_NE(log.find("invalid RPC message: " + readerSays(message).substr(0, 300)), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 4), "...\n");
    EXPECT_TRUE(bridge.tasks.empty());
}

TEST(Bridge, ShortenedErrorsKeepUtf8SequencesWhole) {
    // With and without the "x", one of the two puts a two-byte "é" across the
    // place where the description is cut.
    for (const std::string lead : {R"({"params":[")", R"({"params":["x)"}) {
        std::string message = lead;
        for (int i = 0; i < 1000; ++i) {
            message += "\xc3\xa9";
        }
        BridgeRequest request;
        std::string error;
        ASSERT_FALSE(decodeBridgeRequest(message, request, error));
        ASSERT_GT(error.size(), 3u);
        ASSERT_EQ(error.substr(error.size() - 3), "...");
        EXPECT_NE(static_cast<unsigned char>(error[error.size() - 4]), 0xc3) << "cut inside a character";
    }
}

}  // namespace
