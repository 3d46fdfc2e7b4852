/*
 * Converts text between UTF-8 and UTF-16 for Windows calls, asking the system for the needed size
 * first and filling a string of that size second.
 */
#include "support/wide.h"

#include <windows.h>

#include <cwchar>

std::wstring toWide(std::string_view text) {
    // MultiByteToWideChar fails on a zero length, so empty text returns here.
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string toUtf8(const wchar_t* text) {
    if (!text || !*text) return {};
    int length = static_cast<int>(std::wcslen(text));
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string environmentVariable(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    // The first size counts the terminating null and this result does not: "abc" shrinks from 4 to
    // 3.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return toUtf8(value.c_str());
}
