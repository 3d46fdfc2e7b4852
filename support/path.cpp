/*
 * Joins two paths as text and tidies the result into Windows form, without asking the disk.
 * joinPath glues the strings together, takeRoot cuts the root off the front, and the rest is split
 * into parts, which are put back behind the root with single backslashes.
 */
#include "support/path.h"

#include <vector>

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits the root off `path`: "\\server\share", "C:\", "C:", "\" or nothing.
// Returns the root in Windows form and leaves the rest in `path`.
std::string takeRoot(std::string_view& path) {
    auto skipPart = [&](std::size_t from) {
        while (from < path.size() && !isSeparator(path[from])) ++from;
        return from;
    };
    // Three or more leading separators are no server name and fall through to the plain root "\".
    if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
        std::size_t serverEnd = skipPart(2);
        std::size_t shareStart = serverEnd;
        while (shareStart < path.size() && isSeparator(path[shareStart])) ++shareStart;
        std::size_t shareEnd = skipPart(shareStart);
        std::string root = "\\\\";
        root += path.substr(2, serverEnd - 2);
        if (shareEnd > shareStart) {
            root += '\\';
            root += path.substr(shareStart, shareEnd - shareStart);
        }
        // For "//srv/share/x" the root is "\\srv\share" and "/x" is left.
        path.remove_prefix(shareEnd);
        return root;
    }
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        std::string root(path.substr(0, 2));
        path.remove_prefix(2);
        // The separator stays in `path`; joinPath drops the empty part it makes.
        if (!path.empty() && isSeparator(path[0])) root += '\\';
        return root;
    }
    if (!path.empty() && isSeparator(path[0])) return "\\";
    return {};
}

}  // namespace

std::string joinPath(std::string_view base, std::string_view name) {
    // Without a base, `name` comes back untouched, its slashes and dots included.
    if (base.empty()) return std::string(name);
    std::string joined(base);
    // "C:" names the current folder of drive C, so "C:" and "x" make "C:x".
    bool bareDrive = base.size() == 2 && isDriveLetter(base[0]) && base[1] == ':';
    if (!bareDrive) joined += '\\';
    joined += name;

    std::string_view rest = joined;
    std::string root = takeRoot(rest);
    // A UNC root ends without a separator, so the loop that builds the result adds one before the
    // first part; "C:\" already has its own.
    bool unc = root.size() > 2 && root[0] == '\\' && root[1] == '\\';
    bool rooted = unc || (!root.empty() && root.back() == '\\');

    // The parts are views into `joined`, which must not change from here on.
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." cancels the part before it; with none left in an unrooted path it is kept, so
            // "a" and "..\..\c" give "..\c".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;  // nothing lies above a root
        }
        parts.push_back(part);
    }

    std::string result = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || unc) result += '\\';
        result += parts[i];
    }
    // "a" and ".." cancel out, and the current folder is then written as ".".
    return result.empty() ? "." : result;
}
