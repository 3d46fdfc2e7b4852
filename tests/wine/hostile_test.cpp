// Hostile pages against the whole program, with the runtime double as the browser: whatever a
// page posts, the program keeps running, echoes every message, answers each well-formed
// request in arrival order and logs one line for each malformed message.
#include "browserwindow/bridge.h"
#include "road.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// One message a page posts.
struct Sent {
    std::string line;                    // its line in the double's messages file
    std::string echo;                    // the echo as the journal reads back (lone surrogates as WTF-8)
    std::optional<std::int64_t> answer;  // the id the reply resolves, or none: malformed, so logged
};

// A string message written without escapes, echoed exactly as it is.
Sent plain(std::string text, std::optional<std::int64_t> answer) { return {"s:" + text, text, answer}; }

std::string request(std::int64_t id, const std::string& params = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"method":"m","params":[)" + params + "]}";
}

// Runs the program on `sent` and checks that nothing was lost: one echo per message, the
// replies in order, one log line per malformed message, and a normal end once the page is
// done (the double closes the window then).
void expectEveryMessageHandled(const std::wstring& name, const std::string& scenario, const std::vector<Sent>& sent,
                               DWORD milliseconds) {
    RoadOptions options;
    for (const Sent& message : sent) options.pageMessages.push_back(message.line);
    Road road = startRoad(name, "close=messages;" + scenario, options);
    ASSERT_EQ(road.program->waitExit(milliseconds), 0u) << "the program must keep running until it is closed";

    std::vector<Entry> journal = road.journal();
    EXPECT_EQ(faults(journal), std::vector<std::string>{});
    std::vector<Entry> echoes = entries(journal, "WebView.PostWebMessageAsString");
    ASSERT_EQ(echoes.size(), sent.size());
    std::vector<std::string> expectedReplies;
    std::size_t malformed = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Compared without printing: some of these texts are many MiB long.
        EXPECT_TRUE(echoes[i]["message"] == sent[i].echo) << "echo " << i << " of " << sent[i].echo.size() << " bytes";
        if (sent[i].answer)
            expectedReplies.push_back(replyScript(*sent[i].answer, "null"));
        else
            ++malformed;
    }
    std::vector<std::string> replies;
    for (const Entry& entry : entries(journal, "WebView.ExecuteScript")) replies.push_back(entry["script"]);
    EXPECT_EQ(replies.size(), expectedReplies.size());
    EXPECT_TRUE(replies == expectedReplies) << "replies missing or out of order";

    std::vector<std::string> log = road.program->logMessages();
    EXPECT_EQ(log.size(), malformed) << "one line per malformed message";
    for (const std::string& line : log) EXPECT_EQ(line.rfind("invalid RPC message: ", 0), 0u) << line.substr(0, 200);
}

TEST(HostilePage, HugeDeepBinaryAndBrokenUtf16MessagesLeaveTheRestAnswered) {
    std::string huge = request(1, "\"" + std::string(64u << 20, 'a') + "\"");
    std::string deep = request(2, std::string(1000000, '[') + std::string(1000000, ']'));
    const std::vector<Sent> sent = {
        plain(huge, 1),
        plain(deep, std::nullopt),
        plain(request(3), 3),
        // Lone and reversed surrogates inside a string reach the program as U+FFFD: still a request.
        {R"(s:{"id":4,"method":"lone \ud800 high"})", "{\"id\":4,\"method\":\"lone \xED\xA0\x80 high\"}", 4},
        {R"(s:{"id":5,"method":"\udc00\ud800 reversed, high last \ud800"})",
         "{\"id\":5,\"method\":\"\xED\xB0\x80\xED\xA0\x80 reversed, high last \xED\xA0\x80\"}", 5},
        // Outside a string it is no JSON.
        {R"(s:{"id":6,\udc00"method":"m"})", "{\"id\":6,\xED\xB0\x80\"method\":\"m\"}", std::nullopt},
        // Control characters may not stand raw in a JSON string.
        {R"(s:{"id":7,"method":"a\u0001\u001f b"})", "{\"id\":7,\"method\":\"a\x01\x1f b\"}", std::nullopt},
        {R"(s:\u0080\u00ff\ufffe\uffff\u0001\u0002)", "\xC2\x80\xC3\xBF\xEF\xBF\xBE\xEF\xBF\xBF\x01\x02", std::nullopt},
        // The text a page's message hands over ends at its first NUL, for the echo as for the request.
        {R"(s:{"id":8,"method":"m"}\u0000{"id":9})", R"({"id":8,"method":"m"})", 8},
        {R"(s:\u0000{"id":10})", "", std::nullopt},
        plain(request(11, "true"), 11),
    };
    expectEveryMessageHandled(L"hostile", "", sent, 120000);
}

// A page that posts faster than the host answers: every message is queued at once, ahead of
// the program's own wake-ups.
TEST(HostilePage, BurstOfAHundredThousandMessagesIsAnsweredInOrder) {
    std::vector<Sent> sent;
    for (std::int64_t id = 1; id <= 100000; ++id) {
        if (id % 10 == 0)
            sent.push_back(plain(R"({"id":)" + std::to_string(id) + R"(,"method":)", std::nullopt));  // cut short
        else
            sent.push_back(plain(request(id, std::to_string(id)), id));
    }
    expectEveryMessageHandled(L"burst", "delivery=burst", sent, 240000);
}

}  // namespace
