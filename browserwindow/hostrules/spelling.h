// Which dictionaries the spell checker asks for: the user's languages as the locale names them.
// Portable: no toolkit headers.
#pragma once

#include <string>
#include <vector>

// The dictionary names ("en_US", "de") for the locale names GLib lists in the user's order of
// preference ("en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"): each without its codeset and
// modifier, once, in that order. The C and POSIX locales name no language.
std::vector<std::string> spellingLanguages(const std::vector<std::string>& localeNames);
