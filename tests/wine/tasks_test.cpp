// Work handed to the UI thread through postTask and run by whatever loop pumps its messages.
#include "browserwindow/win32/hostwindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class NoView final : public EmbeddedView {
public:
    bool embed(NativeWindow) override { return true; }
    void resize() override {}
    void focus() override {}
    void notifyMoved() override {}
    void navigate(const std::string&) override {}
    void executeScript(const std::string&) override {}
    void addStartupScript(const std::string&) override {}
    void applySettings(bool) override {}
};

// A host window with no browser view in it, gone with the test.
class Tasks : public testing::Test {
protected:
    Tasks() {
        host.view = std::make_unique<NoView>();
        BrowserWindowSettings settings;
        settings.title = "tasks";
        settings.width = 400;
        settings.height = 300;
        host.open(settings);
    }

    ~Tasks() override {
        DestroyWindow(host.window);
        // The quit message the window posts on its way out is not for the next test.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {}
    }

    HostWindow host;
    DWORD uiThread = GetCurrentThreadId();
};

TEST_F(Tasks, FromManyThreadsRunOnTheUiThreadInOrderNoneLost) {
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::vector<std::vector<int>> ran(producers);
    int offThread = 0;

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                host.postTask([&, p, i] {
                    ran[p].push_back(i);
                    if (GetCurrentThreadId() != uiThread) ++offThread;
                });
        });
    std::thread([&] {
        for (std::thread& thread : threads) thread.join();
        host.postTask([] { PostQuitMessage(0); });
    }).detach();
    host.run(0, nullptr);

    EXPECT_EQ(offThread, 0);
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(ran[p].size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) ASSERT_EQ(ran[p][i], i);
    }
}

TEST_F(Tasks, QueuedFromATaskRunAfterTheCurrentBatch) {
    std::vector<std::string> ran;
    host.postTask([&] {
        ran.push_back("first");
        host.postTask([&] {
            ran.push_back("queued by first");
            PostQuitMessage(0);
        });
    });
    host.postTask([&] { ran.push_back("second"); });
    host.run(0, nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
}

// Someone took the wake-up without dispatching it; the task still runs.
TEST_F(Tasks, QueuedBeforeTheLoopStartsAreNotStranded) {
    bool ran = false;
    host.postTask([&] { ran = true; });
    MSG wakeUp;
    ASSERT_TRUE(PeekMessageW(&wakeUp, nullptr, WM_APP, WM_APP, PM_REMOVE));
    PostQuitMessage(0);
    host.run(0, nullptr);
    EXPECT_TRUE(ran);
}

// A loop of someone else's (a modal dialog, a menu, the system's move loop) only dispatches
// what it takes; tasks queued meanwhile from another thread still run inside it, once each.
TEST_F(Tasks, RunInsideANestedLoopThatOnlyDispatches) {
    int ran = 0;
    bool nestedDone = false;
    host.postTask([&] {
        std::thread([&] {
            for (int i = 0; i < 3; ++i) host.postTask([&] { ++ran; });
        }).join();
        MSG message;
        DWORD start = GetTickCount();
        while (ran < 3 && GetTickCount() - start < 5000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        nestedDone = true;
        EXPECT_EQ(ran, 3) << "the tasks must run while the nested loop is still running";
        PostQuitMessage(0);
    });
    host.run(0, nullptr);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(ran, 3);
}

}  // namespace
