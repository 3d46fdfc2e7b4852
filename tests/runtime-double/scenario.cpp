/*
 * Turns the text of an environment variable, or of the file it names, into a Scenario.
 * loadScenario cuts the text into items at ';' and line feeds and passes each key and value to
 * apply, which sets the matching field and reads a messages file when asked. What cannot be
 * understood is added to Scenario::errors and parsing goes on with the next item; only an
 * unreadable scenario file ends it early. The two name tables work both ways, from name to value
 * while parsing and from value to name for callers. Nothing is kept between calls, so the variable
 * and the files are read afresh each time.
 */
#include "scenario.h"
#include "text.h"

#include "journal.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace webview2double {
namespace {

// Enum values by their names, lower case and without the enum's prefix.
const std::vector<std::string> permissionKinds = {
    "unknown_permission", "microphone",    "camera",         "geolocation",
    "notifications",      "other_sensors", "clipboard_read", "multiple_automatic_downloads",
    "file_read_write",    "autoplay",      "local_fonts",    "midi_system_exclusive_messages",
    "window_management"};
// The position in the list is the enum value, so the order must not change:
// "render_process_exited" stands at 1 and is read and written as 1.
const std::vector<std::string> processFailedKinds = {"browser_process_exited",      "render_process_exited",
                                                     "render_process_unresponsive", "frame_render_process_exited",
                                                     "utility_process_exited",      "sandbox_helper_process_exited",
                                                     "gpu_process_exited",          "ppapi_plugin_process_exited",
                                                     "ppapi_broker_process_exited", "unknown_process_exited"};

// A value by name; numbers are accepted as they are. Negative when unknown.
int enumValue(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t value = 0; value < names.size(); ++value)
        if (name == names[value]) return static_cast<int>(value);
    // Names were tried first, so only digits are left to accept. A sign fails this test too, which
    // keeps -1 free to mean unknown. A number past the end of the table passes: "99" gives 99.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(name.c_str());
}

// The way back from enumValue. The sign is checked before the cast, since a negative value would
// turn into a huge index. A value outside the table comes out as its decimal digits.
std::string enumName(const std::vector<std::string>& names, int value) {
    if (value >= 0 && static_cast<std::size_t>(value) < names.size()) return names[static_cast<std::size_t>(value)];
    return std::to_string(value);
}

std::string trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to keep and must leave here, before the
    // subtraction below. For "  a b " begin is 2 and end is 4, so three characters are taken.
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// No value means that the file could not be opened; an empty file gives an empty string, which
// callers treat as a file without lines.
std::optional<std::string> readFile(const std::wstring& path) {
    // Sharing for writing lets the file be read while another handle still has it open for
    // writing.
    HANDLE file = CreateFileW(windowsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    // A UTF-8 byte order mark would otherwise stick to the first line, whose key or "s:" prefix
    // would then not be recognised.
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    return content;
}

// The items of a comma list, trimmed; empty items are left out.
std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // When no comma is left, end becomes the size and start moves one past it, which ends the
    // loop. "a,,b" gives items at 0, 2 and 3, and the empty one at 2 is dropped; an empty value
    // gives an empty list.
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string item = trim(std::string_view(value).substr(start, end - start));
        start = end + 1;
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// Reads the whole text as hexadecimal: "80070002" gives 0x80070002, while "8007000g" is turned
// down because parsing stops before the terminator. The unsigned conversion is needed, as failure
// codes have the top bit set and do not fit a signed long.
std::optional<HRESULT> parseHresult(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return std::nullopt;
    return static_cast<HRESULT>(value);
}

// "s:" lines may use \n, \r, \t, \\ and \uXXXX.
std::optional<std::wstring> unescape(std::string_view text) {
    std::wstring out;
    std::string pending;
    auto flush = [&] {
        out += wide(pending);
        pending.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            pending += text[i];
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
        case 'n': pending += '\n'; break;
        case 'r': pending += '\r'; break;
        case 't': pending += '\t'; break;
        case '\\': pending += '\\'; break;
        case 'u': {
            if (i + 4 >= text.size()) return std::nullopt;
            std::string digits(text.substr(i + 1, 4));
            // strtoul alone would skip leading blanks, take a sign or stop early, so all four
            // characters are checked first.
            if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
            unsigned long unit = std::strtoul(digits.c_str(), nullptr, 16);
            // The bytes gathered so far must go out before the unit, or the text would change its
            // order. The unit is appended as it is, which allows half of a surrogate pair on its
            // own.
            flush();
            out += static_cast<wchar_t>(unit);
            // Leaves i on the last digit; the loop's own step then moves past it.
            i += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    flush();
    return out;
}

// Adds messages in file order. A bad line is reported and skipped while the others stay. Lines are
// not trimmed, so blanks inside a message survive; only a carriage return at the end is removed.
void readMessages(Scenario& scenario, const std::string& path) {
    std::optional<std::string> content = readFile(wide(path));
    if (!content) {
        scenario.errors.push_back("cannot read messages file " + path);
        return;
    }
    std::size_t start = 0;
    while (start < content->size()) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos) end = content->size();
        std::string line = content->substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        PageMessage message;
        if (line.compare(0, 2, "s:") == 0) {
            std::optional<std::wstring> text = unescape(std::string_view(line).substr(2));
            if (!text) {
                scenario.errors.push_back("bad escape in message line: " + line);
                continue;
            }
            message.text = *text;
        } else if (line.compare(0, 2, "j:") == 0) {
            // JSON text is taken without unescape, because a backslash in it belongs to the JSON
            // itself.
            message.isString = false;
            message.text = wide(line.substr(2));
        } else {
            scenario.errors.push_back("message line without s: or j:: " + line);
            continue;
        }
        scenario.messages.push_back(std::move(message));
    }
}

void apply(Scenario& scenario, unsigned environmentIndex, const std::string& key, const std::string& value) {
    // One result per environment in turn; the last one stays for any later environment.
    auto result = [&](std::optional<HRESULT>& field) {
        std::vector<std::string> items = commaList(value);
        // An empty value still needs one item: without it size() - 1 would wrap around. The empty
        // item fails to parse and is reported below.
        if (items.empty()) items.push_back(value);
        // With "80070002,0", environment 0 gets 80070002 and environments 1, 2 and later get 0.
        // The loop below checks the whole list, so a bad item is reported even when another
        // environment would use it.
        field = parseHresult(items[std::min<std::size_t>(environmentIndex, items.size() - 1)]);
        for (const std::string& item : items)
            if (!parseHresult(item)) scenario.errors.push_back("not a hexadecimal HRESULT: " + key + "=" + item);
    };
    // Adds to the field instead of replacing it, so a key given twice joins both lists, whereas a
    // repeated result or delay keeps the last valid value given.
    auto kinds = [&](std::vector<int>& field, const std::vector<std::string>& names, const char* what) {
        for (const std::string& name : commaList(value)) {
            int kind = enumValue(names, name);
            if (kind < 0)
                scenario.errors.push_back(std::string("unknown ") + what + ": " + name);
            else
                field.push_back(kind);
        }
    };
    if (key == "create") {
        result(scenario.create);
    } else if (key == "environment") {
        result(scenario.environment);
    } else if (key == "controller") {
        result(scenario.controller);
    } else if (key == "settings") {
        if (value == "get")
            scenario.settings = SettingsFailure::get;
        else if (value == "contextmenus")
            scenario.settings = SettingsFailure::contextMenus;
        else if (value == "devtools")
            scenario.settings = SettingsFailure::devTools;
        else
            scenario.errors.push_back("settings must be get, contextmenus or devtools: " + value);
    } else if (key == "messages") {
        readMessages(scenario, value);
    } else if (key == "delivery") {
        if (value == "paced")
            scenario.delivery = Delivery::paced;
        else if (value == "burst")
            scenario.delivery = Delivery::burst;
        else if (value == "manual")
            scenario.delivery = Delivery::manual;
        else
            scenario.errors.push_back("delivery must be paced, burst or manual: " + value);
    } else if (key == "permissions") {
        kinds(scenario.permissions, permissionKinds, "permission kind");
    } else if (key == "processfailed") {
        kinds(scenario.processFailures, processFailedKinds, "process failure kind");
    } else if (key == "close") {
        if (value == "environment")
            scenario.close = CloseMoment::environment;
        else if (value == "controller")
            scenario.close = CloseMoment::controller;
        else if (value == "messages")
            scenario.close = CloseMoment::messages;
        else
            scenario.errors.push_back("close must be environment, controller or messages: " + value);
    } else if (key == "delay" || key == "quiet") {
        char* end = nullptr;
        unsigned long ms = std::strtoul(value.c_str(), &end, 10);
        // The empty value needs its own test: strtoul would stop at once on the terminator and
        // look successful.
        if (value.empty() || *end != '\0')
            scenario.errors.push_back("not a number of milliseconds: " + key + "=" + value);
        else
            (key == "delay" ? scenario.delay : scenario.quiet) = static_cast<DWORD>(ms);
    } else {
        scenario.errors.push_back("unknown scenario key: " + key);
    }
}

}  // namespace

std::string permissionKindName(int kind) { return enumName(permissionKinds, kind); }
std::string processFailedKindName(int kind) { return enumName(processFailedKinds, kind); }

Scenario loadScenario(unsigned environmentIndex) {
    Scenario scenario;
    // Stays as given even when it is a path; the file's content only goes into the local text
    // below.
    scenario.text = environmentVariable(L"MIRVANE_DOUBLE_SCENARIO");
    std::string text = utf8(scenario.text);
    if (!text.empty() && text.find('=') == std::string::npos) {
        std::optional<std::string> content = readFile(scenario.text);
        if (!content) {
            scenario.errors.push_back("cannot read scenario file " + text);
            return scenario;
        }
        text = *content;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // Both separators count in either form, so a line of a file may hold several items, and a
        // value cannot contain ';'. The carriage return of a Windows line ending is removed by
        // trim.
        std::size_t end = text.find_first_of(";\n", start);
        if (end == std::string::npos) end = text.size();
        std::string item = trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (item.empty() || item[0] == '#') continue;
        // Splits at the first '=', so the value may hold more of them.
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            scenario.errors.push_back("scenario item without '=': " + item);
            continue;
        }
        apply(scenario, environmentIndex, trim(std::string_view(item).substr(0, equals)),
              trim(std::string_view(item).substr(equals + 1)));
    }
    return scenario;
}

}  // namespace webview2double
