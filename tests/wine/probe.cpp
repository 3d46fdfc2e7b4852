/*
 * Starts a program with a changed environment and watches it from outside through its exit status,
 * its output file, its windows and the recorder's file. Process sends standard output and standard
 * error to one file, which errorOutput reads afresh on each call and logMessages splits into
 * messages. waitForWindow compares windows by what describe reports, and the handle it finds can
 * go on to boxText and dismissBox. Waiting for windows and recorded addresses means polling every
 * 20 ms up to a limit, after which the caller gets null or a short list.
 */
#include "probe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

// Asks for the size first, then converts into a string of exactly that size. "Zoë" is 3 wide
// characters and becomes 4 bytes. Empty text returns early because the conversion call rejects a
// length of 0.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring binFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Cuts at the last backslash, so C:\bin\tests.exe gives C:\bin without a trailing separator.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

namespace {

// Works depth first, because RemoveDirectoryW removes only an empty directory. A path that does
// not exist falls through without effect.
void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following "." or ".." would recurse without end or climb out of the tree.
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &entry));
        // An open search keeps the directory in use, so it is closed before the directory itself
        // is removed.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

std::wstring freshFolder(const std::wstring& name) {
    CreateDirectoryW(L"C:\\cases", nullptr);
    std::wstring folder = L"C:\\cases\\" + name;
    removeTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void copyInto(const std::wstring& file, const std::wstring& folder) {
    // Without a backslash, npos + 1 wraps to 0 and the whole string is the name.
    std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
    CopyFileW(file.c_str(), (folder + L"\\" + name).c_str(), FALSE);
}

bool folderExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // The first test is needed: INVALID_FILE_ATTRIBUTES has every bit set, so a missing path would
    // otherwise look like a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> readLines(const std::wstring& path) {
    std::vector<std::string> lines;
    // Binary mode keeps the carriage returns, which the loop strips itself. A file that cannot be
    // opened gives an empty list.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Process::Process(const Launch& launch, std::wstring errorPath)
    : errorFile(errorPath.empty() ? launch.workingFolder + L"\\stderr.txt" : std::move(errorPath)) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // The handle must be inheritable for the child to write through it, and the sharing flags let
    // errorOutput open the file while the program still runs. CREATE_ALWAYS empties a file left by
    // an earlier run.
    HANDLE error = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    // The program inherits this process's environment with the launch's changes.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    // The changes are made to this process's own environment, since the child gets a copy of it
    // when it is created. The old values are put back right after the start.
    for (const auto& [name, value] : launch.environment) {
        wchar_t old[32768];
        DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32768);
        saved.emplace_back(name, length ? std::optional<std::wstring>(old) : std::nullopt);
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = error;
    startup.hStdError = error;
    // CreateProcessW may write into the command line, so it needs a modifiable buffer. The quotes
    // keep a path with spaces in one argument.
    std::wstring commandLine = L"\"" + launch.exe + L"\"";
    CreateProcessW(launch.exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                   launch.workingFolder.c_str(), &startup, &information);
    // The child holds its own inherited handle, so closing this one does not cut off its output.
    CloseHandle(error);

    for (const auto& [name, value] : saved) SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

Process::~Process() {
    // The handle is null when the start failed, and then there is nothing to end or close.
    if (!information.hProcess) return;
    if (WaitForSingleObject(information.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(information.hProcess, 99);
        // Termination completes asynchronously, so this gives the process up to 5 seconds to be
        // gone.
        WaitForSingleObject(information.hProcess, 5000);
    }
    CloseHandle(information.hProcess);
    CloseHandle(information.hThread);
}

std::optional<DWORD> Process::waitExit(DWORD milliseconds) {
    // A program that never started also gives nullopt, just like one that is still running.
    if (!information.hProcess || WaitForSingleObject(information.hProcess, milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(information.hProcess, &status);
    return status;
}

std::string Process::errorOutput() const {
    std::ifstream file(std::filesystem::path(errorFile), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string output = text.str();
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return output;
}

std::vector<std::string> Process::logMessages() const {
    // The whole line has to match; the date and time are dropped and the rest of the line is the
    // message.
    static const std::regex logLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
    std::vector<std::string> messages;
    std::istringstream output(errorOutput());
    for (std::string line; std::getline(output, line);) {
        std::smatch match;
        messages.push_back(std::regex_match(line, match, logLine) ? match[1].str() : "MALFORMED: " + line);
    }
    return messages;
}

HWND waitForWindow(const wchar_t* className, const wchar_t* title, DWORD processId, DWORD milliseconds) {
    struct Search {
        const wchar_t* className;
        const wchar_t* title;
        DWORD processId;
        HWND found;
    } search{className, title, processId, nullptr};
    DWORD start = GetTickCount();
    // The condition comes last, so a limit of 0 still looks once.
    do {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                // The callback cannot capture anything, so the search travels through the LPARAM.
                // Returning TRUE goes on to the next window and FALSE ends the enumeration.
                auto* search = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (search->processId && owner != search->processId) return TRUE;
                if (!IsWindowVisible(window)) return TRUE;
                WindowFacts facts = describe(window);
                if (facts.className != search->className || facts.title != search->title) return TRUE;
                search->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(20);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

std::wstring boxText(HWND box) {
    wchar_t text[4096] = {};
    // Text beyond 4095 characters would be cut to fit the buffer.
    GetDlgItemTextW(box, 0xFFFF, text, 4096);
    return text;
}

void dismissBox(HWND box) { SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }

WindowFacts describe(HWND window) {
    WindowFacts facts;
    wchar_t text[512] = {};
    GetClassNameW(window, text, 512);
    facts.className = text;
    DWORD_PTR length = 0;
    // The buffer still holds the class name; clearing it makes the title empty if the window does
    // not answer within the second allowed below.
    text[0] = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &length);
    facts.title = text;
    GetWindowRect(window, &facts.rect);
    GetClientRect(window, &facts.client);
    facts.style = GetWindowLongPtrW(window, GWL_STYLE);
    facts.exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    facts.visible = IsWindowVisible(window);
    return facts;
}

// Each line is a number, a space and an address. Sorting by the number makes "20 b", "10 a" come
// back as a, b, and the stable sort keeps file order where numbers are equal. On a timeout the
// list is shorter than `expected`.
std::vector<std::string> recordedOpens(const std::wstring& log, std::size_t expected, DWORD milliseconds) {
    DWORD start = GetTickCount();
    std::vector<std::string> lines = readLines(log);
    while (lines.size() < expected && GetTickCount() - start < milliseconds) {
        Sleep(20);
        lines = readLines(log);
    }
    std::vector<std::pair<unsigned long long, std::string>> stamped;
    for (const std::string& line : lines) {
        std::size_t space = line.find(' ');
        stamped.emplace_back(std::stoull(line.substr(0, space)), line.substr(space + 1));
    }
    std::stable_sort(stamped.begin(), stamped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> opens;
    for (auto& [stamp, address] : stamped) opens.push_back(address);
    return opens;
}
