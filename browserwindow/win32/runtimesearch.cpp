/*
 * Turns registry texts into a usable runtime path, and a caller's request plus its overrides into
 * the final request, working on plain strings and version numbers. installedRuntime() screens the
 * version through parseRuntimeVersion(), picks a folder and lets clientDllPath() complete it.
 * applyOverrides() merges three requests field by field, with an empty string standing for a value
 * not given. The functions share no state and can be called in any order.
 */
#include "browserwindow/win32/runtimesearch.h"

#include "support/path.h"

#include <limits>

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a reference to one of its arguments, so neither may be a temporary that dies before the
// result is used.
const std::string& firstGiven(const std::string& preferred, const std::string& fallback) {
    return preferred.empty() ? fallback : preferred;
}

}  // namespace

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
    RuntimeVersion version{};
    std::size_t part = 0;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c == '.') {
            // The digit count catches an empty part, as in "1..2", and the index check a fourth
            // dot, so version[part++] stays inside the array.
            if (digits == 0 || part == version.size() - 1) return std::nullopt;
            version[part++] = static_cast<std::uint32_t>(value);
            digits = 0;
            value = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || part != version.size() - 1) return std::nullopt;
    version[part] = static_cast<std::uint32_t>(value);
    return version;
}

bool namesInstalledRuntime(std::string_view pv) {
    std::optional<RuntimeVersion> version = parseRuntimeVersion(pv);
    return version && *version > RuntimeVersion{};
}

std::optional<InstalledRuntime> installedRuntime(Hive hive, std::string_view pv, std::string_view versionFolder,
                                                 const InstallRoots& roots) {
    if (!namesInstalledRuntime(pv)) return std::nullopt;
    std::string folder;
    // A registered folder that is not absolute cannot be used; the default root still may be.
    if (isAbsolutePath(versionFolder)) {
        folder = versionFolder;
    } else {
        const std::string& root = hive == Hive::machine ? roots.programFilesX86 : roots.localAppData;
        if (!isAbsolutePath(root)) return std::nullopt;
        // pv becomes a folder name as written; having passed the check above, it holds only digits
        // and dots between them, never a separator.
        folder = joinPath(joinPath(root, "Microsoft\\EdgeWebView\\Application"), pv);
    }
    return InstalledRuntime{std::string(pv), clientDllPath(folder)};
}

std::string clientDllPath(std::string_view runtimeFolder) {
    return joinPath(runtimeFolder, "EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

bool isAbsolutePath(std::string_view path) {
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) {
        char drive = lowerAscii(path[0]);
        return drive >= 'a' && drive <= 'z';
    }
    // Only three characters are looked at: "\\\x" is refused, "\\?\C:\x" passes.
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

std::string resolveRuntimeFolder(std::string_view folder, std::string_view programFolder) {
    if (isAbsolutePath(folder)) return joinPath(folder, "");
    return joinPath(programFolder, folder);
}

bool isEdgeBrowserFolder(std::string_view folder) {
    std::string normalised;
    normalised.reserve(folder.size() + 1);
    // One spelling for both separators and cases lets a single search do. The separators around
    // the searched text keep "\EdgeWebView\Application\" from matching.
    for (char c : folder) normalised += isSeparator(c) ? '\\' : lowerAscii(c);
    // The folder itself may end in "\Edge\Application", without a separator after it.
    normalised += '\\';
    return normalised.find("\\edge\\application\\") != std::string::npos;
}

std::string appendArguments(std::string_view arguments, std::string_view more) {
    if (arguments.empty()) return std::string(more);
    if (more.empty()) return std::string(arguments);
    std::string joined(arguments);
    joined += ' ';
    joined += more;
    return joined;
}

EnvironmentRequest applyOverrides(EnvironmentRequest request, const EnvironmentRequest& environment,
                                  const EnvironmentRequest& policies) {
    // Each field is chosen on its own: the folder may come from the environment and the user data
    // folder from a policy.
    const std::string& folder = firstGiven(environment.browserExecutableFolder, policies.browserExecutableFolder);
    if (!folder.empty()) request.browserExecutableFolder = folder;
    const std::string& userData = firstGiven(environment.userDataFolder, policies.userDataFolder);
    if (!userData.empty()) request.userDataFolder = userData;
    // With "--a" from the caller, "--b" from the environment and "--c" from a policy the result is
    // "--a --b".
    request.additionalBrowserArguments =
        appendArguments(request.additionalBrowserArguments,
                        firstGiven(environment.additionalBrowserArguments, policies.additionalBrowserArguments));
    return request;
}

std::vector<std::string> policyValueNames(std::string_view programFileName, bool wildcardAllowed) {
    std::vector<std::string> names;
    if (!programFileName.empty()) names.emplace_back(programFileName);
    if (wildcardAllowed) names.emplace_back("*");
    return names;
}
