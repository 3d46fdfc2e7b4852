// The yardstick for Mirvane.exe's size, start-up and idle cost: a bare Win32 program that
// registers a class, shows one window and runs a message loop, built with the same toolchain
// and flags. When MIRVANE_BENCH_STAMP names a file, it appends "t=<microseconds since the
// process was created>" to it once its window is shown: the figure the runtime double
// journals for Mirvane.exe.
#include "processclock.h"

#include <windows.h>

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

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

} // namespace

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"bare";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"bare", L"Bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1200, 820,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    stamp();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
