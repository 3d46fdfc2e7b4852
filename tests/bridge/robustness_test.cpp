// Hostile page messages: huge, or nested far deeper than any page needs. They
// must be decoded or rejected without exhausting the stack, so the deep ones
// run on a thread with the 1 MiB stack of the Windows UI thread.
#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "browserwindow/bridge.h"
#include "test_support.h"

namespace {

constexpr std::size_t uiThreadStack = 1 << 20;

#ifdef _WIN32
// Returns void because the ASSERT macros leave the function with a plain return. The thread gets a
// pointer to `body`, which lives in this call, so the function must not return while the thread
// runs.
void runOnUiSizedStack(std::function<void()> body) {
    const auto run = [](void* argument) -> DWORD {
        (*static_cast<std::function<void()>*>(argument))();
        return 0;
    };
    // The flag makes the size the stack's reservation. Without it, the size would only be the
    // initial commit, and the reservation would come from the executable's default, which may be
    // larger.
    HANDLE thread = CreateThread(nullptr, uiThreadStack, run, &body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
}
#else
// The same contract with POSIX threads: the stack size is set through the attributes, and the join
// keeps `body` alive until the thread is done.
void runOnUiSizedStack(std::function<void()> body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, uiThreadStack), 0);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}
#endif

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Decodes on a UI-sized stack.
bool decodeOnUiStack(const std::string& text, BridgeRequest& request, std::string& error) {
    // Stays false if the thread can't be started, since a failed assertion in the helper returns
    // only from the helper. The test is still marked as failed.
    bool decoded = false;
    runOnUiSizedStack([&] { decoded = decodeBridgeRequest(text, request, error); });
    return decoded;
}

constexpr std::size_t million = 1000000;

struct Deep {
    const char* name;
    std::string (*message)();  // built when the test runs, not for every test process
};

void PrintTo(const Deep& c, std::ostream* os) { *os << c.name; }

class DeepMessage : public testing::TestWithParam<Deep> {};

// A decoder that used a stack frame per level would overflow the small stack at a million levels.
// The exact message shows that the depth limit stopped it, not some other error.
TEST_P(DeepMessage, IsRejectedWithoutRecursion) {
    BridgeRequest request;
    std::string error;
    EXPECT_FALSE(decodeOnUiStack(GetParam().message(), request, error));
    EXPECT_EQ(error, "nesting deeper than 10000 levels");
}

TEST_P(DeepMessage, IsLoggedOnce) {
    const std::string message = GetParam().message();
    RecordingBridge bridge;
    testing::internal::CaptureStderr();
    // The whole handler runs on the small stack, so logging the error has to fit there as well.
    runOnUiSizedStack([&] { bridge.handler(message); });
    expectOneLogLine(testing::internal::GetCapturedStderr(), "invalid RPC message: nesting deeper than 10000 levels");
    EXPECT_TRUE(bridge.tasks.empty());
}

// Depth counts in members the decoder ignores too, and the limit is reported before a missing end
// is noticed. In JustPastTheLimit the object adds one level to 10000 arrays, which makes 10001.
const Deep deep[] = {
    {"ClosedArrays", [] { return R"({"id":1,"params":)" + repeated("[", million) + repeated("]", million) + "}"; }},
    {"UnterminatedArrays", [] { return R"({"id":1,"params":)" + repeated("[", million); }},
    {"Objects", [] { return R"({"params":[)" + repeated(R"({"a":)", million) + "1" + repeated("}", million) + "]}"; }},
    {"InIgnoredMember", [] { return R"({"x":)" + repeated("[", million) + repeated("]", million) + R"(,"id":1})"; }},
    {"JustPastTheLimit", [] { return R"({"params":)" + repeated("[", 10000) + repeated("]", 10000) + "}"; }},
};

INSTANTIATE_TEST_SUITE_P(Bridge, DeepMessage, testing::ValuesIn(deep),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeRobustness, AcceptsNestingUpToTheLimit) {
    // The request object is one level and "params" another.
    const std::size_t inner = maxBridgeNesting - 2;
    // With the limit of 10000 named in the errors above, `inner` is 9998: the object, the params
    // array and 9998 inner arrays make exactly 10000.
    const std::string message = R"({"id":5,"params":[)" + repeated("[", inner) + repeated("]", inner) + "]}";
    BridgeRequest request;
    std::string error;
    ASSERT_TRUE(decodeOnUiStack(message, request, error)) << error;
    EXPECT_EQ(request.id, 5);
    EXPECT_EQ(request.params, std::vector<std::string>{repeated("[", inner) + repeated("]", inner)});
}

TEST(BridgeRobustness, HugeStringParameter) {
    // 32 MiB of characters that come back exactly as written.
    const std::string value = repeated(R"(ab\"\\\n€x)", (32u << 20) / 12);
    const std::string message = R"({"id":9,"method":"store","params":[")" + value + R"("]})";
    BridgeRequest request;
    std::string error;
    ASSERT_TRUE(decodeBridgeRequest(message, request, error)) << error;
    EXPECT_EQ(request.id, 9);
    ASSERT_EQ(request.params.size(), 1u);
    // EXPECT_TRUE keeps a failure from printing both huge strings.
    EXPECT_TRUE(request.params.front() == "\"" + value + "\"");
}

TEST(BridgeRobustness, HugeUnterminatedString) {
    const std::string message = R"({"id":9,"params":[")" + std::string(32u << 20, 'a');
    BridgeRequest request;
    std::string error;
    EXPECT_FALSE(decodeBridgeRequest(message, request, error));
    // The description quotes what was read, so without shortening it would be as long as the
    // message.
    EXPECT_LT(error.size(), 400u);
    EXPECT_NE(error.find("missing closing quote"), std::string::npos) << error;
}

TEST(BridgeRobustness, TenMebibytesOfNumbers) {
    // Each piece is 9 bytes, which gives 1165084 copies. Every copy ends in a comma, so the
    // closing -0.5e-7 is one more parameter, hence count + 1 below.
    const std::size_t count = (10u << 20) / 9;
    const std::string message = R"({"id":2,"params":[)" + repeated("12345678,", count) + "-0.5e-7]}";
    BridgeRequest request;
    std::string error;
    ASSERT_TRUE(decodeBridgeRequest(message, request, error)) << error;
    ASSERT_EQ(request.params.size(), count + 1);
    EXPECT_EQ(request.params.front(), "12345678");
    EXPECT_EQ(request.params[count / 2], "12345678");
    EXPECT_EQ(request.params.back(), "-0.5e-7");
}

}  // namespace
