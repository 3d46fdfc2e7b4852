// What the Windows-side tests use to watch the real program: start it with a given
// environment, find its windows and message boxes, read and dismiss them, and read
// what it logged and what the shell was asked to open.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// The folder of the running test executable; the build puts every Windows target there.
std::wstring binFolder();

// A new, empty folder for one test case.
std::wstring freshFolder(const std::wstring& name);

void copyInto(const std::wstring& file, const std::wstring& folder);
bool folderExists(const std::wstring& path);
std::vector<std::string> readLines(const std::wstring& path);

struct Launch {
    std::wstring exe;
    std::wstring workingFolder;
    // Variables to set for the program; a value of nullopt removes the variable.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
};

class Process {
public:
    // Standard error goes to `errorPath`, by default stderr.txt in the working folder.
    explicit Process(const Launch& launch, std::wstring errorPath = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD id() const { return information.dwProcessId; }
    // The exit status, or nothing if the process is still running after `milliseconds`.
    std::optional<DWORD> waitExit(DWORD milliseconds);
    // Standard error as written so far, carriage returns removed.
    std::string errorOutput() const;
    // The messages of the log lines on standard error; a line not in the log format
    // yields "MALFORMED: <line>".
    std::vector<std::string> logMessages() const;

private:
    PROCESS_INFORMATION information{};
    std::wstring errorFile;
};

// A visible top-level window of `processId` (0: any process) with that class and title.
HWND waitForWindow(const wchar_t* className, const wchar_t* title, DWORD processId, DWORD milliseconds);

std::wstring boxText(HWND box);
// Presses the box's OK button.
void dismissBox(HWND box);

struct WindowFacts {
    std::wstring className;
    std::wstring title;
    RECT rect{};
    RECT client{};
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    bool visible = false;
};
WindowFacts describe(HWND window);

// The addresses the recorder logged, in the order they were opened; waits until `expected`
// have arrived or `milliseconds` have passed.
std::vector<std::string> recordedOpens(const std::wstring& log, std::size_t expected, DWORD milliseconds);
