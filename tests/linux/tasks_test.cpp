// Work handed to the UI thread through postTask and run from the GTK main context, including
// by loops nested inside it.
#include "browserwindow/gtk/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Iterates the main context until `done`, as the application's loop would.
template <class Condition>
void runUntil(Condition done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(Tasks, FromManyThreadsRunOnTheUiThreadInOrderEachOnce) {
    Application window;
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::vector<std::vector<int>> ran(producers);
    const std::thread::id uiThread = std::this_thread::get_id();
    int offThread = 0;
    int count = 0;

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                window.postTask([&, p, i] {
                    ran[p].push_back(i);
                    if (std::this_thread::get_id() != uiThread) ++offThread;
                    ++count;
                });
        });
    runUntil([&] { return count == producers * perProducer; });
    for (std::thread& thread : threads) thread.join();
    // Nothing more arrives once every task has run once.
    while (g_main_context_iteration(nullptr, FALSE)) {}

    EXPECT_EQ(count, producers * perProducer);
    EXPECT_EQ(offThread, 0);
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(ran[p].size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) ASSERT_EQ(ran[p][i], i);
    }
}

TEST(Tasks, QueuedFromATaskRunAfterTheCurrentBatch) {
    Application window;
    std::vector<std::string> ran;
    window.postTask([&] {
        ran.push_back("first");
        window.postTask([&] { ran.push_back("queued by first"); });
    });
    window.postTask([&] { ran.push_back("second"); });
    runUntil([&] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
}

// A loop nested in a task (or in anything the main loop dispatches) still runs the tasks that
// arrive meanwhile, from this thread or another, without any further event.
TEST(Tasks, RunInsideANestedLoop) {
    Application window;
    std::vector<std::string> ran;
    window.postTask([&] {
        GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
        window.postTask([&] { ran.push_back("from the UI thread"); });
        std::thread([&] {
            window.postTask([&] {
                ran.push_back("from another thread");
                g_main_loop_quit(nested);
            });
        }).join();
        g_main_loop_run(nested);
        g_main_loop_unref(nested);
        ran.push_back("nested loop ended");
    });
    runUntil([&] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"from the UI thread", "from another thread", "nested loop ended"}));
}

}  // namespace
