// Time since the calling process was created, as the system saw it: the runtime double stamps
// its journal with it, and the start-up benchmark's bare window program reports the same figure.
#pragma once

#include <windows.h>

inline long long microsecondsSinceProcessStart() {
    auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    static const long long created = [&] {
        FILETIME creation{}, exit{}, kernel{}, user{};
        GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
        return ticks(creation);
    }();
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (ticks(now) - created) / 10;  // FILETIME counts 100 ns
}
