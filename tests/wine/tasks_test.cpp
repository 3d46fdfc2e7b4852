// Work handed to the UI thread through postTask and run by the message loop.
#include "browserwindow/win32/hostwindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Tasks, FromManyThreadsRunOnTheUiThreadInOrderNoneLost) {
    HostWindow window;
    window.uiThreadId = GetCurrentThreadId();
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::vector<std::vector<int>> ran(producers);
    int offThread = 0;

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                window.postTask([&, p, i] {
                    ran[p].push_back(i);
                    if (GetCurrentThreadId() != window.uiThreadId) ++offThread;
                });
        });
    std::thread([&] {
        for (std::thread& thread : threads) thread.join();
        window.postTask([] { PostQuitMessage(0); });
    }).detach();
    window.run();

    EXPECT_EQ(offThread, 0);
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(ran[p].size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) ASSERT_EQ(ran[p][i], i);
    }
}

TEST(Tasks, QueuedFromATaskRunAfterTheCurrentBatch) {
    HostWindow window;
    window.uiThreadId = GetCurrentThreadId();
    std::vector<std::string> ran;
    window.postTask([&] {
        ran.push_back("first");
        window.postTask([&] {
            ran.push_back("queued by first");
            PostQuitMessage(0);
        });
    });
    window.postTask([&] { ran.push_back("second"); });
    window.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
}

// While the view is being created its own wait takes the wake-ups; the tasks still run.
TEST(Tasks, QueuedBeforeTheLoopStartsAreNotStranded) {
    HostWindow window;
    window.uiThreadId = GetCurrentThreadId();
    bool ran = false;
    window.postTask([&] { ran = true; });
    MSG wakeUp;
    ASSERT_TRUE(PeekMessageW(&wakeUp, nullptr, WM_APP, WM_APP, PM_REMOVE));
    PostQuitMessage(0);
    window.run();
    EXPECT_TRUE(ran);
}

} // namespace
