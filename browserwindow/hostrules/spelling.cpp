/*
 * Reduces locale names to dictionary names. Stripping comes before both checks, so "C.UTF-8" is
 * dropped as "C", and "en_US.UTF-8" followed by "en_US" yields one "en_US".
 */
#include "browserwindow/hostrules/spelling.h"

#include <algorithm>

std::vector<std::string> spellingLanguages(const std::vector<std::string>& localeNames) {
    std::vector<std::string> languages;
    for (const std::string& name : localeNames) {
        std::string language = name.substr(0, name.find_first_of(".@"));
        if (language.empty() || language == "C" || language == "POSIX") continue;
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
    }
    return languages;
}
