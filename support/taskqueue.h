// Work handed to the UI thread, from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

using Task = std::function<void()>;

class TaskQueue {
public:
    // True when the queue was empty: one wake-up then serves every task queued until the
    // next takeAll.
    bool push(Task task) {
        std::lock_guard<std::mutex> hold(lock);
        tasks.push_back(std::move(task));
        return tasks.size() == 1;
    }

    // Takes every queued task at once, so none runs while the lock is held.
    std::vector<Task> takeAll() {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(tasks, {});
    }

private:
    std::mutex lock;
    std::vector<Task> tasks;
};
