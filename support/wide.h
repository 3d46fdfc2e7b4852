// Text is UTF-8 inside the program and UTF-16 at every Windows call.
#pragma once

#include <string>
#include <string_view>

std::wstring toWide(std::string_view text);
// A null `text` gives the empty text.
std::string toUtf8(const wchar_t* text);

// An environment variable, read through the wide API so that non-ASCII letters survive on
// any code page; unset reads as the empty text.
std::string environmentVariable(const wchar_t* name);
