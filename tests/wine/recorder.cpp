// Registered in the test prefix as the handler of https and http addresses: appends each
// address it is started with to the file named by MIRVANE_RECORDER_LOG, prefixed with its
// own creation time so that the order of opens can be told even when handlers race.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t log[MAX_PATH];
    if (argc < 2 || !GetEnvironmentVariableW(L"MIRVANE_RECORDER_LOG", log, MAX_PATH)) return 1;
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    unsigned long long stamp = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;

    int size = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
    std::string address(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, address.data(), size, nullptr, nullptr);
    address.resize(static_cast<std::size_t>(size) - 1);
    std::string line = std::to_string(stamp) + " " + address + "\n";

    // One append per line keeps concurrent recorders from interleaving.
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
