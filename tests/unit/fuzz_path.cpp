// Fuzzes joinPath. The input is the base, then a NUL byte and the name; without a NUL, or
// with nothing after it, the name is "Mirvane", as the launcher joins it (it never joins an
// empty name). No input may crash it, and every
// result must keep the promises of path.h: Windows separators only, no empty or "."
// elements, ".." only leading a relative path, the base's root kept, and an empty base
// giving the name alone.
//
// CTest runs it briefly. A long campaign, from the build directory (new inputs go to the
// first directory):
//   mkdir -p path-corpus && tests/unit/path_fuzz path-corpus -dict=../../tests/unit/fuzz_path.dict \
//     -max_len=256 -runs=10000000 -print_final_stats=1
#include "support/path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The root the result must start with, and whether ".." may climb above it. `raw` is the
// base and the name put together as joinPath does before it normalises.
struct Root {
    std::string_view prefix;
    bool climbable;
};

Root rootOf(std::string_view joined, std::string_view raw) {
    if (raw.size() >= 3 && isSeparator(raw[0]) && isSeparator(raw[1]) && !isSeparator(raw[2])) {
        // "\\server\share\": the server and share names end at the next separators.
        std::size_t end = 2;
        for (int part = 0; part < 2 && end < joined.size(); ++part) {
            while (end < joined.size() && joined[end] != '\\') ++end;
            if (end < joined.size()) ++end;
        }
        return {joined.substr(0, end), false};
    }
    if (isDrive(raw)) {
        bool rooted = raw.size() > 2 && isSeparator(raw[2]);
        return {joined.substr(0, rooted ? 3 : 2), !rooted};
    }
    if (!raw.empty() && isSeparator(raw[0])) return {joined.substr(0, 1), false};
    return {{}, true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    std::string_view base = input.substr(0, split);
    std::string_view name = split == input.npos || split + 1 == input.size() ? std::string_view("Mirvane")
                                                                             : input.substr(split + 1);

    std::string joined = joinPath(base, name);
    if (base.empty()) {
        check(joined == name);
        return 0;
    }
    check(!joined.empty());
    check(joined.find('/') == std::string::npos);

    std::string raw(base);
    if (!(base.size() == 2 && isDrive(base))) raw += '\\';  // "C:" joins without a separator
    raw += name;
    Root root = rootOf(joined, raw);
    check(joined.compare(0, root.prefix.size(), root.prefix) == 0);
    if (isDrive(base)) check(joined.compare(0, 2, base.substr(0, 2)) == 0);
    std::string_view rest = std::string_view(joined).substr(root.prefix.size());
    if (rest == ".") return 0;  // a relative path that resolved to nothing

    bool leading = true;  // still among the ".." that start a relative path
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        std::string_view part = rest.substr(0, end);
        check(!part.empty() && part != ".");
        if (part == "..")
            check(root.climbable && leading);
        else
            leading = false;
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        check(end == std::string_view::npos || !rest.empty());  // no separator at the end
    }
    return 0;
}
