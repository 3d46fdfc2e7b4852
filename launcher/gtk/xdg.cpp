/*
 * Builds folder paths as plain text, without touching the disk; both branches of xdgBaseFolder
 * trim trailing separators before their result is used.
 */
#include "launcher/gtk/xdg.h"

namespace {

// Stopping at one character keeps the root: "//" becomes "/", not an empty string.
std::string withoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string xdgBaseFolder(const char* value, std::string_view home, std::string_view fallback) {
    if (value && value[0] == '/') return withoutTrailingSeparators(value);
    return joinFolder(withoutTrailingSeparators(std::string(home)), fallback);
}

std::string joinFolder(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}
