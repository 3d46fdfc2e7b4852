/*
 * Wraps two Win32 calls that take wide strings; each toWide temporary lives until its call
 * returns, keeping the pointers valid.
 */
#include "launcher/win32/notices.h"

#include "launcher/constants.h"
#include "support/wide.h"

#include <windows.h>
#include <shellapi.h>

void msg(std::string_view text) {
    MessageBoxW(nullptr, toWide(text).c_str(), toWide(productName).c_str(), MB_OK | MB_ICONINFORMATION);
}

void open(std::string_view target) {
    ShellExecuteW(nullptr, L"open", toWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
