// The yardstick for Mirvane.exe's start-up and idle cost: the bare window (barewindow.h),
// built with the same toolchain and flags. When MIRVANE_BENCH_STAMP names a file, it appends
// "t=<microseconds since the process was created>" to it once its window is shown: the
// figure the runtime double journals for Mirvane.exe. The stamp's clock keeps the creation
// time in a function-local static, whose thread-safe initialisation brings a good part of
// the C++ runtime along, so the size yardstick is plain_window.cpp instead.
#include "barewindow.h"
#include "processclock.h"

namespace {

void stamp() {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"MIRVANE_BENCH_STAMP", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    char text[32] = "t=";
    char digits[24];
    int count = 0;
    long long value = microsecondsSinceProcessStart();
    for (value = value < 0 ? 0 : value; value > 0 || count == 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    int size = 2;
    while (count > 0) text[size++] = digits[--count];
    text[size++] = '\n';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int main() {
    showBareWindow();
    stamp();
    return runBareWindow();
}
