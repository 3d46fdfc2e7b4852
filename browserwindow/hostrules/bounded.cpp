/*
 * Shortens strings at UTF-8 character boundaries, counting in bytes. Plain text loses its end and
 * a host its middle, while an address is taken apart so that each piece gets its own share of the
 * limit. Text that already fits comes back unchanged.
 */
#include "browserwindow/hostrules/bounded.h"

#include <algorithm>

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::size_t userNameLength = 24;

bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of `text` of at most `size` bytes that ends between characters.
std::string_view startOf(std::string_view text, std::size_t size) {
    // Past this test text[size] exists, so the loop may look at the first byte left out: if that
    // continues a character, the cut moves back to where the character starts.
    if (size >= text.size()) return text;
    while (size > 0 && continuesCharacter(text[size])) --size;
    return text.substr(0, size);
}

// The longest end of `text` of at most `size` bytes that starts with a character.
std::string_view endOf(std::string_view text, std::size_t size) {
    if (size >= text.size()) return text;
    std::size_t start = text.size() - size;
    while (start < text.size() && continuesCharacter(text[start])) ++start;
    return text.substr(start);
}

// The ellipsis takes three bytes in UTF-8; a smaller limit gives 0 instead of wrapping round to a
// huge size.
std::size_t roomBesideEllipsis(std::size_t limit) { return limit > ellipsis.size() ? limit - ellipsis.size() : 0; }

}  // namespace

std::string boundedText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(startOf(text, roomBesideEllipsis(limit))).append(ellipsis);
}

std::string boundedHost(std::string_view host, std::size_t limit) {
    if (host.size() <= limit) return std::string(host);
    std::size_t room = roomBesideEllipsis(limit);
    std::string_view start = startOf(host, room / 2);
    // What the start gave up to end between characters goes to the end: of 80 bytes 77 are room,
    // 38 for the start and at least 39 for the end.
    return std::string(start).append(ellipsis).append(endOf(host, room - start.size()));
}

std::string boundedAddress(std::string_view address, std::size_t limit) {
    if (address.size() <= limit) return std::string(address);
    std::size_t slashes = address.find("://");
    if (slashes == std::string_view::npos || slashes > limit / 4) return boundedText(address, limit);

    std::size_t hostStart = slashes + 3;
    std::size_t hostEnd = address.find_first_of("/?#", hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = address.size();
    std::string_view authority = address.substr(hostStart, hostEnd - hostStart);
    std::string kept(address.substr(0, hostStart));
    // A user name can look like a host ("https://bank.example@attacker.example"): it gives way to
    // the host after it.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        kept += boundedText(authority.substr(0, at), std::min(limit / 8, userNameLength)) + "@";
        authority.remove_prefix(at + 1);
    }
    // With a limit of 512, at most 131 bytes of scheme, 25 of user name and 80 of host are kept,
    // which leaves 276 or more for the path.
    kept += boundedHost(authority, std::min(limit / 2, shownHostLength));
    return kept + boundedText(address.substr(hostEnd), kept.size() < limit ? limit - kept.size() : 0);
}
