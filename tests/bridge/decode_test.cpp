// Decoding page messages, and what the bridge does with each: a queued reply
// for a request, one log line for anything else.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browserwindow/bridge.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// A message the bridge takes, and the request it makes of it: id 0, no method and no
// parameters unless a case says otherwise.
struct Accepted {
    const char* name = "";
    std::string text;
    std::int64_t id = 0;
    // Kept as text beside the number so that the expected script does not come from formatting
    // `id` again. The default matches id 0, which is also what "null", "{}" and an id of -0 must
    // give.
    const char* idText = "0";  // the id as the reply script must spell it
    std::string method;
    std::vector<std::string> params;

    // Returns a changed copy and leaves the original alone, so calls can be chained inside the
    // table: accept(...).withId(7, "7").withMethod("open") sets both and keeps the default for
    // params.
    Accepted withId(std::int64_t value, const char* spelled) const {
        Accepted c = *this;
        c.id = value;
        c.idText = spelled;
        return c;
    }
    Accepted withMethod(std::string value) const {
        Accepted c = *this;
        c.method = std::move(value);
        return c;
    }
    // One element per parameter, holding its JSON text and not its decoded value: the parameters
    // [1,"a"] are expected as 1 and "a", the second with its quotes.
    Accepted withParams(std::vector<std::string> value) const {
        Accepted c = *this;
        c.params = std::move(value);
        return c;
    }
};

// Starts a case from the defaults, so a row names only what differs from an empty request.
Accepted accept(const char* name, std::string text) {
    Accepted c;
    c.name = name;
    c.text = std::move(text);
    return c;
}

// GoogleTest finds this through the type's namespace when it describes a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

const Accepted accepted[] = {
    accept("Plain", R"({"id":7,"method":"open","params":[]})").withId(7, "7").withMethod("open"),
    accept("NegativeId", R"({"id":-3,"method":"m"})").withId(-3, "-3").withMethod("m"),
    accept("NullText", "null"),
    accept("EmptyObject", "{}"),
    accept("NullMembers", R"({"id":null,"method":null,"params":null})"),
    accept("KeysInAnyCase", R"({"ID":12,"Method":"Save","pArAmS":[1]})")
        .withId(12, "12")
        .withMethod("Save")
        .withParams({"1"}),
    accept("EscapedKey", R"({"\u0069d":3})").withId(3, "3"),
    accept("SmallestId", R"({"id":-9223372036854775808})")
        .withId(std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"),
    accept("LargestId", R"({"id":9223372036854775807})")
        .withId(std::numeric_limits<std::int64_t>::max(), "9223372036854775807"),
    accept("MinusZeroId", R"({"id":-0})"),
    // Every occurrence of a key must be valid; the last one counts.
    accept("LastDuplicateWins", R"({"id":1,"method":"a","params":[1],"ID":2,"Method":"b","Params":[2,3]})")
        .withId(2, "2")
        .withMethod("b")
        .withParams({"2", "3"}),
    accept("LastDuplicateNullClears", R"({"id":5,"method":"a","params":[1],"Id":null,"METHOD":null,"params":null})"),
    accept("OtherKeysIgnored",
           R"({"jsonrpc":"2.0","idx":9,"x":{"id":4,"params":"no"},"y":[{"method":1},[[]]],"id":8,"z":null})")
        .withId(8, "8"),
    accept("ParamsKeptAsJsonText", R"({"id":1,"params":[1,"a\"b",{"x":[true,null]},2.50]})")
        .withId(1, "1")
        .withParams({"1", R"("a\"b")", R"({"x":[true,null]})", "2.50"}),
    accept("NestedContainers", R"({"params":[[],{},[[]],{"a":{}},[1,[2,3],{"b":[4,{"c":5}],"d":false}]]})")
        .withParams({"[]", "{}", "[[]]", R"({"a":{}})", R"([1,[2,3],{"b":[4,{"c":5}],"d":false}])"}),
    accept("WhiteSpaceAnywhere", " \t\r\n{ \"id\" : 4 ,\n \"params\" : [ 1 , [ 2 , { \"k\" : \"v w\" } ] ] }\r\n ")
        .withId(4, "4")
        .withParams({"1", R"([2,{"k":"v w"}])"}),
    // Strings come back with only the escapes JSON requires, in short form
    // where there is one.
    accept("StringEscapes", R"({"params":["\u0041\/\b\f\n\r\t\u0001\u001F\u007f\"\\","",{"k\"\n":"\u0000"}]})")
        .withParams({"\"A/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\\"\\\\\"", R"("")", R"({"k\"\n":"\u0000"})"}),
    accept("Unicode", R"({"method":"\u00e9t\u00E9","params":["é€\u20ac\ud83d\ude00😀"]})")
        .withMethod("été")
        .withParams({R"("é€€😀😀")"}),
    accept("NulInsideMethod", R"({"method":"a\u0000b"})").withMethod("a\0b"s),
    // Integers in plain decimal; other numbers exactly as written.
    accept("Numbers", "{\"params\":[0,-0,12,-12,18446744073709551615,18446744073709551616,-9223372036854775809,"
                      "1.0,1e2,1E+2,-2.5e-3,2.50,0.1000000000000000055511151231257827]}")
        .withParams({"0", "0", "12", "-12", "18446744073709551615", "18446744073709551616", "-9223372036854775809",
                     "1.0", "1e2", "1E+2", "-2.5e-3", "2.50", "0.1000000000000000055511151231257827"}),
};

// Runs both tests below on every row of the table, first against the decoder alone and then
// through the handler.
class AcceptedMessage : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedMessage, DecodesToTheRequest) {
    const Accepted& c = GetParam();
    // Starts with values no row expects, so a decoder that skips an absent member is caught: "{}"
    // has to turn 99 into 0 and empty both the method and the params.
    BridgeRequest request{.id = 99, .method = "stale", .params = {"stale"}};
    // Success must leave the error text as it was, not clear it.
    std::string error = "untouched";
    ASSERT_TRUE(decodeBridgeRequest(c.text, request, error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(request.id, c.id);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.params, c.params);
}

TEST_P(AcceptedMessage, QueuesOneReplyForTheId) {
    const Accepted& c = GetParam();
    RecordingBridge bridge;
    // The capture has to begin before the handler runs and end right after it, because the next
    // check is that a valid message logs nothing at all.
    testing::internal::CaptureStderr();
    bridge.handler(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // An assertion that stops the test, since front() on an empty list below would be undefined.
    ASSERT_EQ(bridge.tasks.size(), 1u);
    EXPECT_TRUE(bridge.scripts.empty()) << "the reply must wait for its task";
    // Running the task by hand stands in for the UI thread. Only now may the script appear, and it
    // must spell the id as the row does, down to -9223372036854775808.
    bridge.tasks.front()();
    EXPECT_EQ(bridge.scripts, std::vector<std::string>{expectedReply(c.idText)});
}

// The row's name becomes the end of the test's name, as in
// Bridge/AcceptedMessage.DecodesToTheRequest/Plain. GoogleTest therefore needs names that are
// unique in the table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bridge, AcceptedMessage, testing::ValuesIn(accepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct Rejected {
    const char* name;
    std::string text;
    const char* error;  // the bridge's own description, or byReader
};

// The JSON reader rejects the text itself, and the bridge passes on what it says.
constexpr const char* byReader = nullptr;

// Shows a failing case by its name, as for Accepted.
void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }

// An id must be written as an integer: 7.0 and 1e2 are refused although their values are whole.
// 9223372036854775808 is one past the largest signed 64-bit value, so it gets the range error,
// while 1e400 already fails in the reader. A wrong duplicate spoils the message whether it comes
// first or last. The NUL rows need the s suffix, or the text would end before the NUL; {"id":1}
// fills bytes 0 to 7, which puts the NUL at byte 8.
const Rejected rejected[] = {
    {"IdString", R"({"id":"7"})", "\"id\" is not an integer"},
    {"IdFraction", R"({"id":1.5})", "\"id\" is not an integer"},
    {"IdZeroFraction", R"({"id":7.0})", "\"id\" is not an integer"},
    {"IdExponent", R"({"id":1e2})", "\"id\" is not an integer"},
    {"IdBoolean", R"({"id":true})", "\"id\" is not an integer"},
    {"IdArray", R"({"id":[7]})", "\"id\" is not an integer"},
    {"IdObject", R"({"id":{}})", "\"id\" is not an integer"},
    {"IdAboveRange", R"({"id":9223372036854775808})", "\"id\" is out of range"},
    {"IdBelowRange", R"({"id":-9223372036854775809})", "\"id\" is out of range"},
    {"IdAboveUnsigned", R"({"id":18446744073709551616})", "\"id\" is out of range"},
    {"IdBeyondDouble", R"({"id":1e400})", byReader},
    {"InvalidFirstOfDuplicates", R"({"id":"x","id":1})", "\"id\" is not an integer"},
    {"InvalidLastOfDuplicates", R"({"id":1,"Id":"x"})", "\"id\" is not an integer"},
    {"MethodNumber", R"({"method":5})", "\"method\" is not a string"},
    {"MethodBoolean", R"({"method":false})", "\"method\" is not a string"},
    {"MethodArray", R"({"method":["a"]})", "\"method\" is not a string"},
    {"MethodObject", R"({"method":{}})", "\"method\" is not a string"},
    {"ParamsObject", R"({"params":{}})", "\"params\" is not an array"},
    {"ParamsString", R"({"params":"[]"})", "\"params\" is not an array"},
    {"ParamsNumber", R"({"params":0})", "\"params\" is not an array"},
    {"TopLevelArray", "[1]", "the message is not a JSON object"},
    {"TopLevelNumber", "7", "the message is not a JSON object"},
    {"TopLevelString", R"("x")", "the message is not a JSON object"},
    {"TopLevelBoolean", "true", "the message is not a JSON object"},
    {"TrailingText", R"({"id":1} x)", byReader},
    {"SecondObject", R"({"id":1}{})", byReader},
    {"SecondNull", "null null", byReader},
    {"NulAfterObject", "{\"id\":1}\0"s, "NUL character at byte 8"},
    {"NulAfterNull", "null\0{}"s, "NUL character at byte 4"},
    {"Empty", "", byReader},
    {"OnlyWhiteSpace", " \n\t", byReader},
    {"TrailingComma", R"({"id":1,})", byReader},
    {"UnquotedKey", "{id:1}", byReader},
    {"SingleQuotes", "{'id':1}", byReader},
    {"LeadingZero", R"({"id":01})", byReader},
    {"Unterminated", R"({"id":1)", byReader},
    {"MismatchedBracket", R"({"params":[1,2})", byReader},
    {"Comment", R"({/*c*/"id":1})", byReader},
    {"NotANumber", R"({"params":[NaN]})", byReader},
    {"InvalidUtf8", "{\"method\":\"\xff\"}", byReader},
    {"LoneSurrogate", R"({"method":"\ud800"})", byReader},
    {"RawControlCharacter", "{\"method\":\"a\nb\"}", byReader},
};

class RejectedMessage : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedMessage, FailsWithADescription) {
    const Rejected& c = GetParam();
    // Filled in beforehand to show that a failed decode leaves the request alone. In
    // {"id":1,"Id":"x"} a valid id comes before the bad one, and 99 must still be there
    // afterwards.
    BridgeRequest request{.id = 99, .method = "kept", .params = {"kept"}};
    std::string error;
    ASSERT_FALSE(decodeBridgeRequest(c.text, request, error));
    // A pointer comparison, as byReader is null. The branch is needed because comparing a
    // std::string with a null pointer is undefined.
    if (c.error == byReader) {
        // Makes sure the reader really objects to the text. Otherwise an empty description on both
        // sides could pass as a match.
        ASSERT_NE(readerSays(c.text), "") << "the reader takes it";
        EXPECT_EQ(error, readerSays(c.text));
    } else {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(request.id, 99);
    EXPECT_EQ(request.method, "kept");
    EXPECT_EQ(request.params, std::vector<std::string>{"kept"});
}

// Takes the expected description from a direct decode, so rows marked byReader need no text of
// their own here. The test above checks that description; this one checks that the handler logs it
// once behind its prefix.
TEST_P(RejectedMessage, LogsOneLineAndQueuesNothing) {
    const Rejected& c = GetParam();
    BridgeRequest ignored;
    std::string error;
    ASSERT_FALSE(decodeBridgeRequest(c.text, ignored, error));
    RecordingBridge bridge;
    testing::internal::CaptureStderr();
    bridge.handler(c.text);
    expectOneLogLine(testing::internal::GetCapturedStderr(), "invalid RPC message: " + error);
    // A rejected message gets no reply, even when an id could be read from it, as in {"id":1} x.
    EXPECT_TRUE(bridge.tasks.empty());
    EXPECT_TRUE(bridge.scripts.empty());
}

INSTANTIATE_TEST_SUITE_P(Bridge, RejectedMessage, testing::ValuesIn(rejected),
                         [](const auto& info) { return std::string(info.param.name); });

// The result is JSON text that goes into the script as it stands, and the script is the whole
// expected output.
struct Reply {
    std::int64_t id;
    std::string result;
    std::string script;
};

// The script resolves the pending entry first and clears it second; the other way round there
// would be nothing left to resolve. The rows cover zero, negative ids and both ends of the 64-bit
// range, and the last one has a "]" inside a string to show that the result is not altered.
TEST(BridgeReplyScript, HandsTheResultToThePendingRequest) {
    const Reply replies[] = {
        {0, "null", "window._rpc[0].resolve(null); window._rpc[0] = undefined"},
        {-1, "null", "window._rpc[-1].resolve(null); window._rpc[-1] = undefined"},
        {1234567, "null", "window._rpc[1234567].resolve(null); window._rpc[1234567] = undefined"},
        {std::numeric_limits<std::int64_t>::min(), "null",
         "window._rpc[-9223372036854775808].resolve(null); window._rpc[-9223372036854775808] = undefined"},
        {std::numeric_limits<std::int64_t>::max(), "null",
         "window._rpc[9223372036854775807].resolve(null); window._rpc[9223372036854775807] = undefined"},
        {5, R"({"a":[1,"]"]})", R"(window._rpc[5].resolve({"a":[1,"]"]}); window._rpc[5] = undefined)"},
    };
    for (const Reply& r : replies) {
        EXPECT_EQ(replyScript(r.id, r.result), r.script);
    }
}

TEST(BridgeStartupScript, IsTheInvokeShim) {
    EXPECT_EQ(startupScript, "window.external={invoke:s=>window.chrome.webview.postMessage(s)}");
    // Counts the characters alone: a terminating NUL taken into the text would make it 65.
    EXPECT_EQ(startupScript.size(), 64u);
}

}  // namespace
