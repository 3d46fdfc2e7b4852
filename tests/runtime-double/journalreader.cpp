/*
 * Reads a journal file in one go and turns each non-empty line into an Entry that tests can query.
 * readJournal splits the content at newlines, and parseLine walks one line with a single index
 * that its helpers move forward. Quoted values go through decodeJsonString, the inverse of the
 * journal's jsonText. Lines are expected to be well formed: std::stol throws when the sequence
 * number is missing.
 */
#include "journalreader.h"
#include "text.h"

#include <string_view>

namespace {

// Decodes the JSON string starting at text[i] (a quote); leaves i after the closing quote.
std::string decodeJsonString(const std::string& text, std::size_t& i) {
    std::string out;
    ++i;
    while (i < text.size() && text[i] != '"') {
        char c = text[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        char e = text[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            // The index stands just after the "u", so the four hex digits start here.
            unsigned unit = std::stoul(text.substr(i, 4), nullptr, 16);
            i += 4;
            // A high surrogate pairs only with a low one; a lone one stays as it is.
            unsigned low = unit >= 0xD800 && unit <= 0xDBFF && text.compare(i, 2, "\\u") == 0
                               ? std::stoul(text.substr(i + 2, 4), nullptr, 16)
                               : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 6;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, unit);
            break;
        }
        // Covers the quote and the backslash, which stand for themselves after a backslash.
        default: out += e; break;
        }
    }
    ++i;
    return out;
}

}  // namespace

Entry parseLine(const std::string& line) {
    Entry entry;
    entry.line = line;
    std::size_t i = 0;
    // Returns the text up to the next space and steps over that space. At the end of the line the
    // index stops at line.size(), which ends the argument loop below.
    auto word = [&] {
        std::size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        std::string w = line.substr(i, end - i);
        i = end < line.size() ? end + 1 : end;
        return w;
    };
    std::string first = word();
    if (first == "FAULT") {
        entry.fault = true;
        first = word();
    }
    entry.seq = std::stol(first);
    entry.thread = word();
    entry.call = word();
    while (i < line.size()) {
        std::size_t equals = line.find('=', i);
        std::string key = line.substr(i, equals - i);
        i = equals + 1;
        std::string value;
        // A quoted value may hold spaces and equals signs, so it is decoded up to its closing
        // quote and not cut at a space.
        if (i < line.size() && line[i] == '"') {
            value = decodeJsonString(line, i);
            if (i < line.size() && line[i] == ' ') ++i;
        } else {
            value = word();
        }
        // If a key occurs twice in a line, the later value wins.
        entry.args[key] = value;
    }
    return entry;
}

std::vector<Entry> readJournal(const std::wstring& path) {
    std::vector<Entry> entries;
    // Sharing write access is needed because the double may still hold the file open for
    // appending. A file that cannot be opened yields an empty list, not an error.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return entries;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A last line without a newline is still parsed.
        if (end == std::string::npos) end = content.size();
        if (end > start) entries.push_back(parseLine(content.substr(start, end - start)));
        start = end + 1;
    }
    return entries;
}

std::string dump(const std::vector<Entry>& entries) {
    std::string out = "journal:\n";
    for (const Entry& entry : entries) out += "  " + entry.line + "\n";
    return out;
}
