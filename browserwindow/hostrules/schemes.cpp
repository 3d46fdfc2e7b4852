#include "browserwindow/hostrules/schemes.h"

#include "browserwindow/hostrules/popuprules.h"
#include "browserwindow/hostrules/words.h"

#include <algorithm>
#include <array>

namespace {

// What WebKitGTK loads or runs itself; ws and wss are never navigated to, but they are not
// another application's either.
constexpr std::array<std::string_view, 10> engineSchemes = {"about", "blob",       "data",     "file", "http",
                                                            "https", "javascript", "resource", "ws",   "wss"};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeCharacter(char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

std::string schemeOf(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(address[0])) return {};
    std::string_view scheme = address.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) return {};
    std::string lower(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool opensElsewhere(std::string_view address) {
    std::string scheme = schemeOf(address);
    return !scheme.empty() && std::find(engineSchemes.begin(), engineSchemes.end(), scheme) == engineSchemes.end();
}

std::string siteOf(std::string_view pageAddress) {
    std::string origin = originOf(pageAddress);
    std::size_t slashes = origin.find("://");
    return slashes == std::string::npos ? std::string() : origin.substr(slashes + 3);
}

SchemeQuestion schemeQuestion(std::string_view site, std::string_view application) {
    // TRANSLATORS: the question before a link goes to another application, such as "Open Evolution?".
    std::string heading = fillFields(tr("Open {{application}}?"), {{"application", application}});
    std::string body = site.empty() ? fillFields(tr("Allow this page to open this link with {{application}}?"),
                                                 {{"application", application}})
                                    // TRANSLATORS: {{site}} is the page's host, such as "app.example.com".
                                    : fillFields(tr("Allow {{site}} to open this link with {{application}}?"),
                                                 {{"site", site}, {"application", application}});
    return {heading, body};
}

std::string noApplicationNotice(std::string_view scheme) {
    // TRANSLATORS: {{scheme}} is the start of a link's address, such as "zoommtg".
    return fillFields(tr("No application can open \u201c{{scheme}}:\u201d links"), {{"scheme", scheme}});
}

bool SchemeAnswers::allowed(const std::string& origin, const std::string& scheme) const {
    return opened.contains({origin, scheme});
}

void SchemeAnswers::allow(const std::string& origin, const std::string& scheme) { opened.insert({origin, scheme}); }
