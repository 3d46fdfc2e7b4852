#include "support/taskqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TaskQueue, TakesEverythingInOrderAndLeavesItEmpty) {
    TaskQueue queue;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) queue.push([&ran, i] { ran.push_back(i); });
    for (Task& task : queue.takeAll()) task();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(queue.takeAll().empty());
}

TEST(TaskQueue, PushSaysWhenTheQueueWasEmpty) {
    TaskQueue queue;
    EXPECT_TRUE(queue.push([] {}));
    EXPECT_FALSE(queue.push([] {}));
    EXPECT_EQ(queue.takeAll().size(), 2u);
    EXPECT_TRUE(queue.push([] {}));
}

TEST(TaskQueue, TaskMayQueueAnotherForTheNextBatch) {
    TaskQueue queue;
    std::vector<int> ran;
    queue.push([&] {
        ran.push_back(1);
        queue.push([&] { ran.push_back(2); });
    });
    for (Task& task : queue.takeAll()) task();
    EXPECT_EQ(ran, std::vector<int>{1});
    for (Task& task : queue.takeAll()) task();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Many producers while one consumer drains: every task runs once, in order per producer.
TEST(TaskQueue, ProducersOnManyThreads) {
    constexpr int producers = 8;
    constexpr int perProducer = 125000;
    TaskQueue queue;
    std::vector<int> next(producers, 0);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                queue.push([&, p, i] {
                    if (next[p] != i) ++outOfOrder;
                    next[p] = i + 1;
                });
            ++done;
        });
    }
    long long ran = 0;
    for (;;) {
        bool finished = done == producers;  // read before draining, so nothing is left behind
        for (Task& task : queue.takeAll()) {
            task();
            ++ran;
        }
        if (finished) break;
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(ran, static_cast<long long>(producers) * perProducer);
    EXPECT_EQ(outOfOrder, 0);
    for (int p = 0; p < producers; ++p) EXPECT_EQ(next[p], perProducer);
}

}  // namespace
