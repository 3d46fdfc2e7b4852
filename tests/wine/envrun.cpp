// Runs a program with environment variables of the caller's choosing, under Wine, where a
// program started from Linux gets LOCALAPPDATA, APPDATA, USERPROFILE and the like from the
// prefix's registry whatever the Linux environment says:
//   envrun NAME=VALUE ... -- PROGRAM [ARGUMENT ...]
// The program inherits the standard handles, and its exit status is envrun's. Ending envrun
// ends the program too: they share a job that ends with envrun's handle on it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// One argument as the program's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

HANDLE inheritable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int at = 1;
    for (; at < argc && std::wstring(argv[at]) != L"--"; ++at) {
        std::wstring setting = argv[at];
        std::size_t equals = setting.find(L'=');
        if (equals == std::wstring::npos || equals == 0) break;
        SetEnvironmentVariableW(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str());
    }
    if (at + 1 >= argc || std::wstring(argv[at]) != L"--") {
        std::fprintf(stderr, "usage: envrun NAME=VALUE ... -- PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    std::wstring commandLine = quoted(argv[at + 1]);
    for (int i = at + 2; i < argc; ++i) commandLine += L" " + quoted(argv[i]);

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[at + 1], commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "envrun: cannot start %ls: error %lu\n", argv[at + 1], GetLastError());
        return 2;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
