/*
 * Turns one list of locale names into two: dictionary names, which are merely cut short, and
 * language tags, which are taken apart, checked and rebuilt by tagOf. Both walk the input in order
 * and add through addOnce, so an entry's first occurrence fixes its place and the user's
 * preference survives.
 */
#include "browserwindow/hostrules/languages.h"

#include <algorithm>
#include <string_view>

namespace {

void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

bool isLanguageName(std::string_view name) { return !name.empty() && name != "C" && name != "POSIX"; }

bool allOf(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string cased(std::string_view text, bool upper) {
    std::string result(text);
    // The two cases of an ASCII letter differ in bit 0x20 alone: clearing it turns 'a' (0x61) into
    // 'A' (0x41). Digits are left as they are, so a territory such as 419 passes through.
    for (char& c : result)
        if (isAsciiLetter(c)) c = static_cast<char>(upper ? (c & ~0x20) : (c | 0x20));
    return result;
}

// The script subtag a glibc modifier stands for; none for the others (@euro names a currency).
std::string_view scriptOf(std::string_view modifier) {
    if (modifier == "latin") return "Latn";
    if (modifier == "cyrillic") return "Cyrl";
    return {};
}

// "language[_territory][.codeset][@modifier]" as a tag; empty when it is none.
std::string tagOf(std::string_view name) {
    std::size_t at = name.find('@');
    std::string_view modifier = at == std::string_view::npos ? std::string_view{} : name.substr(at + 1);
    // npos is the largest value, so the smaller position is whichever of '.' and '@' comes first,
    // or the whole name when it has neither.
    name = name.substr(0, std::min(name.find('.'), at));
    std::size_t underscore = name.find('_');
    std::string_view language = name.substr(0, underscore);
    std::string_view territory = underscore == std::string_view::npos ? std::string_view{}
                                                                      : name.substr(underscore + 1);
    // This also drops C and POSIX: one letter is too short and five are too long.
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isAsciiLetter)) return {};
    bool region = (territory.size() == 2 && allOf(territory, isAsciiLetter)) ||
                  (territory.size() == 3 && allOf(territory, isAsciiDigit));
    if (!territory.empty() && !region) return {};
    std::string tag = cased(language, false);
    // The script has to be added before the territory, since BCP 47 fixes that order.
    if (std::string_view script = scriptOf(modifier); !script.empty()) tag += "-" + std::string(script);
    if (!territory.empty()) tag += "-" + cased(territory, true);
    return tag;
}

}  // namespace

std::vector<std::string> spellingLanguages(const std::vector<std::string>& localeNames) {
    std::vector<std::string> languages;
    for (const std::string& name : localeNames) {
        std::string language = name.substr(0, name.find_first_of(".@"));
        // The codeset is gone by now, so "C.UTF-8" is caught as "C" too.
        if (isLanguageName(language)) addOnce(languages, language);
    }
    return languages;
}

std::vector<std::string> pageLanguages(const std::vector<std::string>& localeNames) {
    std::vector<std::string> tags;
    for (const std::string& name : localeNames)
        if (std::string tag = tagOf(name); !tag.empty()) addOnce(tags, tag);
    if (tags.empty()) tags.push_back("en-US");
    return tags;
}
