/*
 * Turns the name suggested for a download into one a file can have, chooses the folder, and
 * classifies temporary files by name. A suggested name loses its path, then its undecodable and
 * hidden characters, then its outer blanks and leading dots, and is last fitted to the longest
 * length with its extension kept. The functions hold no state and touch no file: they judge by the
 * values they are given.
 */
#include "browserwindow/hostrules/downloadrules.h"

#include <utility>

namespace {

constexpr std::size_t longestName = 255;  // bytes, as Linux and most file systems allow
constexpr std::size_t longestExtension = 16;

// A lone "/" stays, so the root folder does not become an empty path.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// The length of the UTF-8 character at the start of `text` and its code point, or a length of
// 0 when the bytes there are not one (a stray byte, an overlong form, a surrogate).
std::size_t decode(std::string_view text, char32_t& point) {
    // Reads the first byte at once, so `text` must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards only code points past
    // 0x10FFFF, so they get length 0 like stray continuation bytes.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || text.size() < length) return 0;
    // The shift leaves the lead byte's payload bits: for 0xC3 0xA9 the mask is 0x1F, which gives
    // 3, and the next byte makes it 3 << 6 | 0x29, or 0xE9.
    point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t at = 1; at < length; ++at) {
        const auto next = static_cast<unsigned char>(text[at]);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes: 0xE0 0x80 0x80 decodes
    // to 0, below 0x800, and is refused as overlong.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return 0;
    return length;
}

// Control characters, and the direction marks and overrides that make a name read otherwise
// than it is ("invoice<RLO>fdp.exe" shows as "invoiceexe.pdf").
bool hidden(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// `name` split before its extension (".pdf", ".tar.gz"): none when what follows the last dot is
// too long, holds a blank, or is the dot alone.
std::size_t extensionStart(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".profile", is all stem.
    if (dot == std::string_view::npos || dot == 0) return name.size();
    const std::string_view extension = name.substr(dot);
    if (extension.size() < 2 || extension.size() > longestExtension || extension.find(' ') != extension.npos)
        return name.size();
    const std::string_view stem = name.substr(0, dot);
    // "archive.tar.gz" splits at 7, before ".tar.gz". The stem must be longer than ".tar" itself,
    // so ".tar.gz" splits at its last dot and keeps a stem.
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".tar") return dot - 4;
    return dot;
}

// `stem` followed by `ending`, the stem cut between characters so that the whole fits.
std::string fitted(std::string_view stem, std::string_view ending) {
    if (stem.size() + ending.size() > longestName) {
        // This cannot wrap below zero: an extension has at most 16 bytes, or 20 with ".tar", and a
        // number in brackets adds at most 13, so 222 bytes or more remain for the stem.
        std::size_t keep = longestName - ending.size();
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
        stem = stem.substr(0, keep);
    }
    return std::string(stem) + std::string(ending);
}

// The extension of the types pages make their exports in; none for others.
std::string_view extensionOf(std::string_view mimeType) {
    // Parameters are dropped and case is ignored: "Text/CSV; charset=utf-8" is looked up as
    // "text/csv". Without a semicolon, find gives npos and substr keeps the whole type.
    mimeType = mimeType.substr(0, mimeType.find(';'));
    while (!mimeType.empty() && mimeType.back() == ' ') mimeType.remove_suffix(1);
    std::string type(mimeType);
    for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    constexpr std::pair<std::string_view, std::string_view> known[] = {
        {"application/json", ".json"}, {"application/zip", ".zip"}, {"application/pdf", ".pdf"},
        {"application/gzip", ".gz"},   {"application/xml", ".xml"}, {"text/xml", ".xml"},
        {"text/plain", ".txt"},        {"text/csv", ".csv"},        {"text/html", ".html"},
        {"text/calendar", ".ics"},     {"image/png", ".png"},       {"image/jpeg", ".jpg"},
        {"image/gif", ".gif"},         {"image/webp", ".webp"},     {"image/svg+xml", ".svg"},
        {"audio/mpeg", ".mp3"},        {"audio/wav", ".wav"},       {"video/mp4", ".mp4"},
        {"video/webm", ".webm"},
    };
    // The view returned points into a string literal, so it stays valid after the local table and
    // `type` are gone.
    for (auto [name, extension] : known)
        if (type == name) return extension;
    return {};
}

}  // namespace

std::string downloadFolder(const char* configured, std::string_view home) {
    // The home folder itself does not count as a choice, with or without trailing slashes:
    // downloads then go to its Downloads folder, as when nothing is configured.
    if (configured && *configured && withoutTrailingSlashes(configured) != withoutTrailingSlashes(home))
        return configured;
    std::string folder(withoutTrailingSlashes(home));
    // `home` must not be empty, since back() needs a character. For "/" the slash is already
    // there, which gives "/Downloads".
    if (folder.back() != '/') folder += '/';
    return folder + "Downloads";
}

// The suggested name made safe; empty when nothing of it is left.
std::string cleanedName(std::string_view suggested) {
    // Both kinds of slash separate, so "../../a.txt" and "C:\x\a.txt" both leave "a.txt", and a
    // name ending in a slash leaves nothing.
    const std::size_t separator = suggested.find_last_of("/\\");
    if (separator != suggested.npos) suggested.remove_prefix(separator + 1);

    std::string name;
    while (!suggested.empty()) {
        char32_t point = 0;
        const std::size_t length = decode(suggested, point);
        if (length > 0 && !hidden(point)) name.append(suggested.substr(0, length));
        // A bad byte is skipped alone and decoding resumes at the next one, so the loop always
        // advances and the good characters after it are kept.
        suggested.remove_prefix(length > 0 ? length : 1);
    }
    // Done after hidden characters are gone, or one of them in front could shield a leading dot. A
    // name of dots and blanks alone is erased whole, as npos reaches to its end.
    name.erase(0, name.find_first_not_of(". "));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) return name;
    const std::size_t extension = extensionStart(name);
    return fitted(std::string_view(name).substr(0, extension), std::string_view(name).substr(extension));
}

std::string safeFileName(std::string_view suggested) {
    std::string name = cleanedName(suggested);
    return name.empty() ? "download" : name;
}

std::string downloadName(std::string_view suggested, std::string_view mimeType) {
    std::string name = cleanedName(suggested);
    // The type only serves a name that came out empty: a suggested name without an extension is
    // not given one.
    return name.empty() ? "download" + std::string(extensionOf(mimeType)) : name;
}

std::string numberedName(std::string_view name, unsigned number) {
    if (number == 0) return std::string(name);
    const std::size_t extension = extensionStart(name);
    // The number goes before the extension: "report.pdf" with 2 becomes "report (2).pdf". Pass the
    // unnumbered name each time, or the numbers pile up as "report (1) (2).pdf".
    return fitted(name.substr(0, extension), " (" + std::to_string(number) + ")" + std::string(name.substr(extension)));
}

bool arrivedWhole(std::uint64_t received, std::uint64_t expected, std::uint64_t written) {
    // An expected size of 0 stands for unknown, so only the bytes written can then show a loss.
    // Receiving more than expected still counts as whole.
    return written == received && (expected == 0 || received >= expected);
}

std::string boundedText(std::string_view text, std::size_t longest) {
    if (text.size() <= longest) return std::string(text);
    constexpr std::string_view ellipsis = "\u2026";
    std::size_t keep = longest > ellipsis.size() ? longest - ellipsis.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return std::string(text.substr(0, keep)) + std::string(ellipsis);
}

TemporaryName recogniseTemporary(std::string_view name) {
    // What follows the first X in the template is matched as letters or digits, so the fixed part
    // must come first and contain no X.
    const std::size_t prefix = reservationTemplate.find('X');
    const std::size_t length = reservationTemplate.size();
    if (name.size() < length || name.substr(0, prefix) != reservationTemplate.substr(0, prefix)) return {};
    for (char c : name.substr(prefix, length - prefix))
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return {};
    const std::string_view suffix = name.substr(length);
    const Temporary kind = suffix.empty()            ? Temporary::Reservation
                           : suffix == dataSuffix    ? Temporary::Data
                           : suffix == writingSuffix ? Temporary::Writing
                                                     : Temporary::NotOurs;
    if (kind == Temporary::NotOurs) return {};
    // The name goes back without its suffix, so a data or writing file leads to the reservation it
    // belongs to.
    return {kind, std::string(name.substr(0, length))};
}

bool leftOver(Temporary kind, Reservation reservation) {
    switch (reservation) {
    case Reservation::Held: return false;
    case Reservation::Free: return kind != Temporary::NotOurs;
    // With no reservation to ask, only a writing file counts as left over; a data file is kept.
    case Reservation::Missing: return kind == Temporary::Writing;
    }
    return false;
}
