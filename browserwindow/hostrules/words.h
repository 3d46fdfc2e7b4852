// The rules' words in the user's language. The rules are built without a translation library
// (the Windows edition compiles them too): their words are English message ids, written as
// tr("...") and trPlural(...) so that xgettext collects them into po/, and looked up through
// the functions the program installs at start (gettext's in the Linux edition). Until then,
// and in the unit tests, they stay English.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

using Lookup = const char* (*)(const char* id);
using PluralLookup = const char* (*)(const char* one, const char* many, unsigned long count);

void useLanguage(Lookup text, PluralLookup plural);

const char* tr(const char* id);
// The form of `one`/`many` that goes with `count` in the user's language.
const char* trPlural(const char* one, const char* many, unsigned long count);

using Fields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// `text` with each {{name}} of `fields` replaced by its value, once: a value is not filled in
// again, and braces that name no field stay as they are. Translations keep the {{names}} of
// their message ids, in whatever order their language needs.
std::string fillFields(std::string_view text, Fields fields);
