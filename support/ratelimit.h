// How often a recovery (a reload, a rebuilt view) may happen before the program gives up.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(std::size_t limit, Clock::duration period) : limit(limit), period(period) {}

    // True, and counted, when fewer than `limit` events happened in the `period` before `now`.
    bool allow(Clock::time_point now = Clock::now()) {
        while (!recent.empty() && now - recent.front() >= period) recent.pop_front();
        if (recent.size() >= limit) return false;
        recent.push_back(now);
        return true;
    }

private:
    std::size_t limit;
    Clock::duration period;
    std::deque<Clock::time_point> recent;
};
