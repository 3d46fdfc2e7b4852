#include "browserwindow/pageview.h"

#include "browserwindow/bridge.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace {

// An engine's view reduced to what the shared rules call, recording each call.
class RecordingView final : public PageView {
public:
    explicit RecordingView(std::vector<std::string>& calls)
        : PageView([&calls](const std::string& text) { calls.push_back("handler " + text); }), calls(calls) {}

    void create() {
        exists = true;
        viewCreated();
    }
    void message(const std::string& text, const char* posted) {
        received(text, posted, "(empty)", [this](const char* echo) { calls.push_back(std::string("echo ") + echo); });
    }
    bool reload(const char* how) { return reloadAfterRenderProcessEnded(how); }

    bool embed(NativeWindow) override { return true; }
    void resize() override {}
    void notifyMoved() override {}
    void navigate(const std::string&) override {}
    void executeScript(const std::string&) override {}
    void addStartupScript(const std::string& script) override { calls.push_back("startup " + script); }
    void applySettings(bool) override {}

private:
    bool viewExists() const override { return exists; }
    void focusView() override { calls.push_back("focus"); }

    std::vector<std::string>& calls;
    bool exists = false;
};

TEST(PageView, FocusAskedForBeforeTheViewExistsFollowsOnceItDoes) {
    std::vector<std::string> calls;
    RecordingView view(calls);
    view.focus();
    view.focus();
    EXPECT_EQ(calls, std::vector<std::string>{});
    view.create();
    EXPECT_EQ(calls, (std::vector<std::string>{"focus", "startup " + std::string(startupScript)}));
    view.focus();
    EXPECT_EQ(calls.back(), "focus");
    EXPECT_EQ(calls.size(), 3u);
}

TEST(PageView, WithoutFocusAskedForTheNewViewOnlyGetsTheBridge) {
    std::vector<std::string> calls;
    RecordingView view(calls);
    view.create();
    EXPECT_EQ(calls, std::vector<std::string>{"startup " + std::string(startupScript)});
}

struct MessageCase {
    const char* text;
    const char* posted;  // null: the page posted something other than a string
    std::vector<std::string> calls;
};

TEST(PageView, EveryMessageGoesToTheHandlerThenBackAsItsEcho) {
    const MessageCase cases[] = {
        {"hello", "\"hello\"", {"handler hello", "echo \"hello\""}},
        {"", "\"\"", {"handler ", "echo \"\""}},
        {"", nullptr, {"handler ", "echo (empty)"}},
    };
    for (const MessageCase& test : cases) {
        std::vector<std::string> calls;
        RecordingView view(calls);
        view.message(test.text, test.posted);
        EXPECT_EQ(calls, test.calls) << (test.posted ? test.posted : "(not a string)");
    }
}

TEST(PageView, APageIsReloadedThreeTimesAMinuteEachTimeLogged) {
    std::vector<std::string> calls;
    RecordingView view(calls);
    testing::internal::CaptureStderr();
    std::vector<bool> reloaded;
    for (int i = 0; i < 4; ++i) reloaded.push_back(view.reload("crashed"));
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reloaded, (std::vector<bool>{true, true, true, false}));
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";
    const std::string reloading = stamp + "The page's render process crashed; reloading the page\n";
    EXPECT_TRUE(std::regex_match(written, std::regex(reloading + reloading + reloading + stamp +
                                                     "The page's render process crashed again; not reloading it "
                                                     "more than 3 times a minute\n")))
        << written;
}

}  // namespace
