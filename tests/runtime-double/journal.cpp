/*
 * Builds journal lines in memory and appends them to the file that MIRVANE_DOUBLE_JOURNAL names. A
 * Line gathers key=value pairs, and write() or writeFault() passes the finished text to
 * appendLine, which adds number, thread tag and time stamp under one lock, so numbers rise in file
 * order. The variable is read again for each line, so changing it moves the journal while the
 * process runs. Text values go through jsonText, which keeps a line break in a value from
 * splitting the record.
 */
#include "journal.h"
#include "text.h"

#include "processclock.h"

#include <atomic>
#include <cstdio>

namespace webview2double {
namespace {

SRWLOCK journalLock = SRWLOCK_INIT;
std::wstring currentPath;                   // guarded by journalLock
HANDLE currentFile = INVALID_HANDLE_VALUE;  // guarded by journalLock; open on currentPath
std::uint64_t sequence = 0;                 // guarded by journalLock; restarts with each new journal file
// Atomic so that linesWritten() can read it without the lock.
std::atomic<std::uint64_t> written{0};
// Zero, which is no valid thread id, stands for "not set"; until it is set, threadTag() calls each
// thread "other".
std::atomic<DWORD> theUiThread{0};

void appendEscape(std::string& out, unsigned unit) {
    char buffer[8];
    // Units are at most 0xFFFF, so the result is six characters and a terminator, which fits in
    // eight.
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

// `line` is the text after "<seq> <thread> ".
void appendLine(const std::string& prefix, const std::string& line) {
    std::wstring path = windowsPath(environmentVariable(L"MIRVANE_DOUBLE_JOURNAL"));
    AcquireSRWLockExclusive(&journalLock);
    // A file that could not be opened is tried again at the next line. That retry keeps the
    // sequence running; just a new path restarts it.
    if (path != currentPath || currentFile == INVALID_HANDLE_VALUE) {
        if (path != currentPath) sequence = 0;
        currentPath = path;
        if (currentFile != INVALID_HANDLE_VALUE) CloseHandle(currentFile);
        // Append access puts each write at the end of the file, and an existing file is continued,
        // not emptied. The share flags let a reader open the journal, or a test delete it, while
        // this handle is open. An empty path means no file.
        currentFile = path.empty() ? INVALID_HANDLE_VALUE
                                   : CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The number is taken inside the lock; outside it, two threads could write their lines in the
    // wrong order. A line looks like `7 ui Environment.AddRef hr=00000000 t=1234`.
    std::string numbered = prefix + std::to_string(++sequence) + " " + threadTag() + " " + line +
                           " t=" + std::to_string(microsecondsSinceProcessStart()) + "\n";
    // Counts the line even when no file is open or the write fails.
    ++written;
    // Unbuffered: each line is in the file once WriteFile returns, even if the process is killed.
    DWORD done = 0;
    if (currentFile != INVALID_HANDLE_VALUE)
        WriteFile(currentFile, numbered.data(), static_cast<DWORD>(numbered.size()), &done, nullptr);
    ReleaseSRWLockExclusive(&journalLock);
}

}  // namespace

std::string jsonText(std::wstring_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned unit = static_cast<unsigned short>(text[i]);
        // `continue` goes on to the next character of the loop, so the short escapes skip the
        // range checks below.
        switch (unit) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        // Control characters, and everything a line splitter might take for a line end.
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029) {
            appendEscape(out, unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   static_cast<unsigned short>(text[i + 1]) >= 0xDC00 &&
                   static_cast<unsigned short>(text[i + 1]) <= 0xDFFF) {
            // The increment consumes the low half as well. For D83D DE00 the sum is 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            unsigned low = static_cast<unsigned short>(text[++i]);
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendEscape(out, unit);  // a lone surrogate has no UTF-8 form
        } else {
            appendUtf8(out, unit);
        }
    }
    out += '"';
    return out;
}

std::string jsonText(const wchar_t* text) { return text ? jsonText(std::wstring_view(text)) : std::string("null"); }

std::wstring windowsPath(std::wstring path) {
    // "/tmp/x" becomes "Z:\tmp\x", while "C:/x" keeps its slashes. An empty path stays empty,
    // which appendLine takes as "no journal".
    if (path.empty() || path[0] != L'/') return path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return L"Z:" + path;
}

std::wstring environmentVariable(const wchar_t* name) {
    // The first call returns the size with the terminator, the second the length without it: "abc"
    // gives 4, then 3. If the value grew in between, the second result is not below `size` and the
    // function returns an empty text.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

DWORD uiThread() { return theUiThread.load(); }
void setUiThread(DWORD thread) { theUiThread.store(thread); }

std::string threadTag() {
    DWORD current = GetCurrentThreadId();
    if (current == theUiThread.load()) return "ui";
    return "other:" + std::to_string(current);
}

std::uint64_t linesWritten() { return written.load(); }

Line::Line(std::string_view call) : body(call) {}

// The value is not escaped. The journal reader ends a bare value at the next space, so text that
// may contain one belongs in text().
Line& Line::raw(std::string_view key, std::string_view value) {
    body += ' ';
    body += key;
    body += '=';
    body += value;
    return *this;
}

Line& Line::text(std::string_view key, const wchar_t* value) { return raw(key, jsonText(value)); }
Line& Line::text(std::string_view key, std::wstring_view value) { return raw(key, jsonText(value)); }
Line& Line::number(std::string_view key, long long value) { return raw(key, std::to_string(value)); }
Line& Line::flag(std::string_view key, bool value) { return raw(key, value ? "1" : "0"); }

Line& Line::hex(std::string_view key, std::uint32_t value) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
    return raw(key, buffer);
}

Line& Line::rect(std::string_view key, const RECT& value) {
    return raw(key, std::to_string(value.left) + "," + std::to_string(value.top) + "," + std::to_string(value.right) +
                        "," + std::to_string(value.bottom));
}

void Line::write() { appendLine("", body); }
void Line::writeFault() { appendLine("FAULT ", body); }

void fault(std::string_view call, std::string_view reason) {
    Line line(call);
    std::wstring wide(reason.begin(), reason.end());  // reasons are ASCII
    line.text("reason", wide).writeFault();
}

}  // namespace webview2double
