// The user's languages as the engine wants them: the spell checker's dictionaries and the
// languages a page is told (navigator.languages, Accept-Language, Intl's default), both from
// the locale names GLib lists. Portable: no toolkit headers.
#pragma once

#include <string>
#include <vector>

// The locale names GLib lists in the user's order of preference, from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG ("de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"), are the input of both.

// The dictionary names ("de_AT", "de"): each name without its codeset and modifier, once, in
// that order. The C and POSIX locales name no language.
std::vector<std::string> spellingLanguages(const std::vector<std::string>& localeNames);

// The same languages as BCP 47 tags ("de-AT", "de"; "sr_RS@latin" gives "sr-Latn-RS"), once
// each, in that order; names that are no language (C, POSIX, malformed) are left out. When none
// is left, "en-US", as browsers say under the C locale: a page may hand the first to Intl.
std::vector<std::string> pageLanguages(const std::vector<std::string>& localeNames);
