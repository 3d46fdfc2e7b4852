// The runtime double's journal: one line per call it receives, appended to the file named by
// MIRVANE_DOUBLE_JOURNAL with one unbuffered write, so that nothing is lost when the process
// is ended abruptly. The format is described in README.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace webview2double {

// Text as a JSON string literal on one line (UTF-8; control and line-separator characters
// escaped, lone surrogates as \uXXXX). A null pointer gives the bare word null.
std::string jsonText(const wchar_t* text);
std::string jsonText(std::wstring_view text);

// A Unix path ("/tmp/x") as the Wine Z: drive path; anything else unchanged.
std::wstring windowsPath(std::wstring path);

// The value of an environment variable, or the empty text.
std::wstring environmentVariable(const wchar_t* name);

// The thread that created the first environment: every WebView2 call must come from it.
DWORD uiThread();
void setUiThread(DWORD thread);
// "ui" on that thread, "other:<thread id>" on any other.
std::string threadTag();

// Number of lines written so far in this process (any journal file).
std::uint64_t linesWritten();

// One journal line: "<seq> <thread> <call> key=value ..." ("FAULT " in front for a fault).
class Line {
public:
    explicit Line(std::string_view call);
    Line& raw(std::string_view key, std::string_view value);
    Line& text(std::string_view key, const wchar_t* value);
    Line& text(std::string_view key, std::wstring_view value);
    Line& number(std::string_view key, long long value);
    Line& flag(std::string_view key, bool value);
    Line& hex(std::string_view key, std::uint32_t value);  // eight lowercase hex digits
    Line& rect(std::string_view key, const RECT& value);   // left,top,right,bottom
    void write();
    void writeFault();

private:
    std::string body;
};

// "FAULT <seq> <thread> <call> reason=\"...\"" — a broken rule; the tests fail on it.
void fault(std::string_view call, std::string_view reason);

}  // namespace webview2double
