// The decisions of the built-in WebView2 loader, kept apart from the Windows calls so that
// they can be tested anywhere: which registrations to look at and in which order, whether a
// registration names a runtime, where its client DLL lies, and how the environment
// variables and administrator policies change what the program asked for.
// Paths are Windows paths and all text is UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A runtime version such as "131.0.2903.146"; compares part by part.
using RuntimeVersion = std::array<std::uint32_t, 4>;

// Exactly four dot-separated decimal parts, each fitting 32 bits; nothing else is accepted,
// because the updater always writes four parts and the version folder is named after them.
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

// A registration's `pv` names an installed runtime only when it is a version above 0.0.0.0:
// an uninstall can leave "0.0.0.0" or an empty value behind.
bool namesInstalledRuntime(std::string_view pv);

// The version handed to the runtime when the real one cannot be read: that of the SDK whose
// interface tables the program was written against.
inline constexpr std::string_view builtInTargetVersion = "140.0.3415.0";

enum class Hive { machine, user };
// `wow64_32` is the 32-bit registry view (WOW6432Node on 64-bit Windows), where machine-wide
// installs are registered; `native` is the process's own view.
enum class RegistryView { wow64_32, native };

struct RuntimeRegistration {
    Hive hive;
    RegistryView view;
};

// Machine-wide before per-user, as installed runtimes are documented to be searched. The
// per-user hive has no 32-bit view of its own.
inline constexpr std::array<RuntimeRegistration, 3> runtimeRegistrations{{
    {Hive::machine, RegistryView::wow64_32},
    {Hive::machine, RegistryView::native},
    {Hive::user, RegistryView::native},
}};

// Where the runtime installer puts its version folders when no folder is registered.
struct InstallRoots {
    std::string programFilesX86;  // %ProgramFiles(x86)%
    std::string localAppData;     // %LOCALAPPDATA%
};

struct InstalledRuntime {
    std::string version;
    std::string clientDll;  // absolute path of EmbeddedBrowserWebView.dll
};

// The runtime a registration describes, from its `pv` and its ClientState `EBWebView` value
// (both empty when absent). Nothing when `pv` names no runtime or no absolute folder results:
// a relative path would make the DLL search decide what gets loaded.
std::optional<InstalledRuntime> installedRuntime(Hive hive, std::string_view pv, std::string_view versionFolder,
                                                 const InstallRoots& roots);

// The client DLL inside a runtime version folder or a Fixed Version runtime folder.
std::string clientDllPath(std::string_view runtimeFolder);

// "C:\..." or "\\server\share\..."; drive-relative and rooted-only paths do not count.
bool isAbsolutePath(std::string_view path);

// A Fixed Version runtime folder made absolute: a relative one lies in the program's folder.
std::string resolveRuntimeFolder(std::string_view folder, std::string_view programFolder);

// True for the Edge browser's own folder (any path with an "\Edge\Application\" part, any
// case, either separator), which cannot serve as a runtime.
bool isEdgeBrowserFolder(std::string_view folder);

// Additional browser arguments from two sources, separated by one space.
std::string appendArguments(std::string_view arguments, std::string_view more);

// The three things a caller asks for that the environment and policies can change.
// Empty means not given.
struct EnvironmentRequest {
    std::string browserExecutableFolder;
    std::string userDataFolder;
    std::string additionalBrowserArguments;
};

// The overrides of an administrator policy count only where no environment variable is
// set. A given folder replaces the caller's; given arguments are appended to the caller's.
EnvironmentRequest applyOverrides(EnvironmentRequest request, const EnvironmentRequest& environment,
                                  const EnvironmentRequest& policies);

// The value names an administrator policy is looked up under, most specific first: the
// program's file name, then "*" for every program where the setting allows it.
std::vector<std::string> policyValueNames(std::string_view programFileName, bool wildcardAllowed);
