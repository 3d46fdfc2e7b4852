/*
 * Works out the size and the title of a popup window. Width and height go separately through one
 * clamp. The title is built from the address, reduced to its origin, and the page's trimmed title,
 * joined by a translatable pattern. The functions keep no state between calls.
 */
#include "browserwindow/hostrules/popuprules.h"

#include "browserwindow/hostrules/words.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowercase(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F would be in a signed char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

bool isDefaultPort(std::string_view scheme, std::string_view port) {
    if (port.empty()) return true;
    if (scheme == "http" || scheme == "ws") return port == "80";
    if (scheme == "https" || scheme == "wss") return port == "443";
    return false;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

namespace {

// On a 1920-wide screen, 0 gives the default 800, 5000 gives 1920 and 20 gives 100. The smallest
// size wins even over a smaller screen.
int within(int asked, int byDefault, int smallest, int largest) {
    int size = asked > 0 ? asked : byDefault;
    return std::max(smallest, std::min(size, std::max(largest, smallest)));
}

}  // namespace

PopupSize popupSize(int width, int height, PopupSize screen) {
    return {within(width, defaultPopupSize.width, smallestPopupSize.width, screen.width),
            within(height, defaultPopupSize.height, smallestPopupSize.height, screen.height)};
}

std::string originOf(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::string(address);
    std::string scheme = lowercase(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 1);
    if (scheme == "blob") return originOf(rest);
    if (scheme == "about") return scheme + ":" + std::string(rest.substr(0, rest.find_first_of("?#")));
    if (!rest.starts_with("//")) return scheme + ":";

    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 address keeps its brackets, which set it apart from the port.
    std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : 0;
    // The search starts after the brackets: in "[::1]:8443" hostEnd is 5, so the colon found is
    // the port's.
    std::size_t portColon = authority.find(':', hostEnd);
    std::string_view host = authority.substr(0, portColon);
    std::string_view port = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon + 1);

    std::string origin = scheme + "://" + lowercase(host);
    if (!isDefaultPort(scheme, port)) origin += ":" + std::string(port);
    return origin;
}

std::string popupTitle(std::string_view title, std::string_view address) {
    std::string origin = originOf(address);
    title = trimmed(title);
    if (origin.empty()) return std::string(title);
    if (title.empty()) return origin;
    // TRANSLATORS: a popup window's title: where its page comes from, then the page's own title.
    return fillFields(tr("{{origin}} — {{title}}"), {{"origin", origin}, {"title", title}});
}
