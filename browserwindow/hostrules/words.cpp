/*
 * Holds the two lookup functions behind every translated word and fills named fields into the
 * result. The lookups are shared by the whole program and called without a null check, so
 * useLanguage needs two real functions.
 */
#include "browserwindow/hostrules/words.h"

#include <algorithm>

namespace {

Lookup textLookup = [](const char* id) { return id; };
PluralLookup pluralLookup = [](const char* one, const char* many, unsigned long count) {
    return count == 1 ? one : many;
};

}  // namespace

void useLanguage(Lookup text, PluralLookup plural) {
    textLookup = text;
    pluralLookup = plural;
}

const char* tr(const char* id) { return textLookup(id); }

const char* trPlural(const char* one, const char* many, unsigned long count) { return pluralLookup(one, many, count); }

std::string fillFields(std::string_view text, Fields fields) {
    std::string filled;
    std::size_t from = 0;
    // Scans only the original text, never the output, which is why braces inside a value stay
    // literal.
    for (std::size_t at; (at = text.find("{{", from)) != std::string_view::npos;) {
        filled += text.substr(from, at - from);
        std::string_view rest = text.substr(at + 2);
        const auto* field = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
            return rest.starts_with(field.first) && rest.substr(field.first.size()).starts_with("}}");
        });
        if (field == fields.end()) {
            // Only the braces are copied, so the scan resumes right behind them and can still find
            // a field further on.
            filled += "{{";
            from = at + 2;
        } else {
            filled += field->second;
            // Skips name and both brace pairs: in "Open {{application}}?" at is 5 and from becomes
            // 5 + 2 + 11 + 2 = 20, the question mark.
            from = at + 2 + field->first.size() + 2;
        }
    }
    filled += text.substr(from);
    return filled;
}
