#include "browserwindow/jsonstring.h"

#include <cstdint>

namespace {

// Writes one to four bytes by range: 0x20AC becomes E2 82 AC. The caller has already replaced lone
// surrogates, and a surrogate pair yields at most 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the four hexadecimal digits of a \u escape at `at`; -1 when they are not there.
long readHex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    long value = 0;
    for (char c : text.substr(at, 4)) {
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + (c - 'A' + 10);
        else
            return -1;
    }
    return value;
}

// Both tests take a long so that the -1 of readHex4 fits neither range.
bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool decodeJsonString(std::string_view literal, std::string& text) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
    std::string_view body = literal.substr(1, literal.size() - 2);
    std::string decoded;
    // No escape decodes to more bytes than it takes up, so this is enough for the whole result.
    decoded.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        auto c = static_cast<unsigned char>(body[i]);
        if (c == '"' || c < 0x20) return false;  // an inner quote ends the literal early
        if (c != '\\') {
            decoded += body[i++];
            continue;
        }
        if (++i == body.size()) return false;  // the closing quote was escaped
        char escape = body[i++];
        switch (escape) {
        case '"': decoded += '"'; break;
        case '\\': decoded += '\\'; break;
        case '/': decoded += '/'; break;
        case 'b': decoded += '\b'; break;
        case 'f': decoded += '\f'; break;
        case 'n': decoded += '\n'; break;
        case 'r': decoded += '\r'; break;
        case 't': decoded += '\t'; break;
        case 'u': {
            long unit = readHex4(body, i);
            if (unit < 0) return false;
            i += 4;
            if (isHighSurrogate(unit) && body.substr(i, 2) == "\\u" && isLowSurrogate(readHex4(body, i + 2))) {
                long low = readHex4(body, i + 2);
                i += 6;
                appendUtf8(decoded, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                appendUtf8(decoded, isHighSurrogate(unit) || isLowSurrogate(unit) ? 0xFFFD : unit);
            }
            break;
        }
        default: return false;
        }
    }
    // The caller's string is touched only here, after every check has passed.
    text = std::move(decoded);
    return true;
}
