/*
 * Finds a WebView2 runtime and creates an environment with it, either through WebView2Loader.dll
 * or through a built-in replacement with the same signature. The built-in path merges the caller's
 * settings with environment variables and policies, then loads the client DLL from the folder they
 * name or, when they name none, from the first registered runtime that loads. It hands that DLL's
 * entry point a fresh options object. Failures before that call come back as an HRESULT, without
 * the completion handler being used.
 */
#include "browserwindow/win32/loader.h"

#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/runtimesearch.h"
#include "support/path.h"
#include "support/wide.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t clientsKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t clientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t policiesKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

// The runtime's entry point receives one of these as its second argument, to tell an installed
// runtime from one in a folder that was named.
constexpr int evergreenRuntime = 0;
constexpr int fixedVersionRuntime = 1;

// Closes the key on every return path; a failed open leaves the handle null and nothing is closed.
struct RegistryKey {
    HKEY handle = nullptr;
    ~RegistryKey() {
        if (handle) RegCloseKey(handle);
    }
};

// A REG_SZ value, or empty when the key or the value is missing or of another type.
std::string registryText(HKEY hive, REGSAM view, const wchar_t* path, const wchar_t* name) {
    RegistryKey key;
    if (RegOpenKeyExW(hive, path, 0, KEY_QUERY_VALUE | view, &key.handle) != ERROR_SUCCESS) return {};
    DWORD size = 0;
    // The first call only asks for the size, in bytes; the second one reads the value.
    if (RegGetValueW(key.handle, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(key.handle, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return {};
    // Going through c_str() ends the text at its first null, which drops the terminator and the
    // spare characters of the buffer.
    return toUtf8(value.c_str());
}

std::string programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // GetModuleFileNameW returns the full buffer size when it had to cut the path, so only a
        // smaller length means the path is whole. Otherwise the buffer doubles, from 260 to 520
        // and so on, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            return toUtf8(path.c_str());
        }
        path.resize(path.size() * 2);
    }
}

// An administrator's setting for this program: the machine's policy before the user's.
std::string policy(const wchar_t* setting, const std::string& programFileName, bool wildcardAllowed) {
    std::wstring key = std::wstring(policiesKey) + setting;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // All names are tried in one hive before the next hive is looked at, so any non-empty
        // machine value beats every user value. An empty value counts as not set.
        for (const std::string& name : policyValueNames(programFileName, wildcardAllowed)) {
            std::string value = registryText(hive, 0, key.c_str(), toWide(name).c_str());
            if (!value.empty()) return value;
        }
    }
    return {};
}

// "a.b.c.d" from an executable's version resource, or empty.
std::string fileVersion(const std::string& path) {
    std::wstring file = toWide(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info)
        return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + '.' + std::to_string(LOWORD(info->dwFileVersionMS)) + '.' +
           std::to_string(HIWORD(info->dwFileVersionLS)) + '.' + std::to_string(LOWORD(info->dwFileVersionLS));
}

// The runtime's own entry point, loaded by full path; its dependencies come from its folder.
CreateWebViewEnvironmentWithOptionsInternalFunction loadClient(const std::string& path) {
    // With this flag Windows looks for the DLL's dependencies in the DLL's own folder instead of
    // the program's; it is defined only for an absolute path.
    HMODULE module = LoadLibraryExW(toWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return nullptr;
    FARPROC entry = GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal");
    if (!entry) {
        // Without the entry point nothing will use the module, so the reference just taken is
        // given back.
        FreeLibrary(module);
        return nullptr;
    }
    // The module stays loaded: the environment it creates lives in it.
    return reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFunction>(reinterpret_cast<void*>(entry));
}

// A runtime whose client DLL is already loaded: the loaders below return one only with a non-null
// create function.
struct Runtime {
    CreateWebViewEnvironmentWithOptionsInternalFunction create;
    int type;
    std::string version;
};

// The first registered runtime whose client DLL loads.
std::optional<Runtime> loadInstalledRuntime() {
    // The registry yields a version and a state folder for each registration, and installedRuntime
    // judges them against these two roots.
    InstallRoots roots{environmentVariable(L"ProgramFiles(x86)"), environmentVariable(L"LOCALAPPDATA")};
    for (const RuntimeRegistration& registration : runtimeRegistrations) {
        HKEY hive = registration.hive == Hive::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // The 32-bit view has to be asked for explicitly, since a 64-bit program would otherwise
        // read the 64-bit one.
        REGSAM view = registration.view == RegistryView::wow64_32 ? KEY_WOW64_32KEY : 0;
        std::optional<InstalledRuntime> installed =
            installedRuntime(registration.hive, registryText(hive, view, clientsKey, L"pv"),
                             registryText(hive, view, clientStateKey, L"EBWebView"), roots);
        if (!installed) continue;
        // A registered runtime whose DLL does not load is passed over, and the search goes on with
        // the next registration.
        if (auto create = loadClient(installed->clientDll))
            return Runtime{create, evergreenRuntime, installed->version};
    }
    return std::nullopt;
}

// Unlike an installed runtime, this one has no registry entry to tell its version, so it is read
// from the browser executable in the same folder.
std::optional<Runtime> loadFixedVersionRuntime(const std::string& folder) {
    auto create = loadClient(clientDllPath(folder));
    if (!create) return std::nullopt;
    std::string version = fileVersion(joinPath(folder, "msedgewebview2.exe"));
    // The version must not stay empty, because it becomes the target version when the caller names
    // none.
    if (version.empty()) version = builtInTargetVersion;
    return Runtime{create, fixedVersionRuntime, version};
}

// Null and the empty string stay distinct: null becomes no value, "" an empty one.
std::optional<std::wstring> copyIn(LPCWSTR value) {
    if (!value) return std::nullopt;
    return std::wstring(value);
}

// Hands out a copy that the receiver frees with CoTaskMemFree, as COM expects of returned strings.
// An unset value is a success with a null pointer, not an error.
HRESULT copyOut(const std::optional<std::wstring>& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!value) return S_OK;
    // Counts the terminator and converts to bytes: a three-character value takes (3 + 1) * 2 = 8.
    std::size_t bytes = (value->size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, value->c_str(), bytes);
    *out = copy;
    return S_OK;
}

using OptionsGetter = HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*)(LPWSTR*);

// An empty string says no more than none, and a runtime may reject an empty version.
std::optional<std::wstring> callerOption(ICoreWebView2EnvironmentOptions* options, OptionsGetter getter) {
    // The caller may pass no options object at all; a failing getter and a null result are treated
    // the same way, as no value.
    if (!options) return std::nullopt;
    LPWSTR value = nullptr;
    if (FAILED((options->*getter)(&value)) || !value) return std::nullopt;
    // The getter's string belongs to this function, so it is copied before it is freed.
    std::wstring copy = value;
    CoTaskMemFree(value);
    if (copy.empty()) return std::nullopt;
    return copy;
}

// The options the runtime reads; it keeps its own reference if it needs them later.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copyOut(additionalBrowserArguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        additionalBrowserArguments = copyIn(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copyOut(language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language = copyIn(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copyOut(targetCompatibleBrowserVersion, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        targetCompatibleBrowserVersion = copyIn(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = allowSingleSignOn;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        allowSingleSignOn = allow;
        return S_OK;
    }

    // Public so that the built-in loader can fill them in directly; the runtime reads them through
    // the getters above.
    std::optional<std::wstring> additionalBrowserArguments;
    std::optional<std::wstring> language;
    std::optional<std::wstring> targetCompatibleBrowserVersion;
    BOOL allowSingleSignOn = FALSE;
};

}  // namespace

HRESULT STDAPICALLTYPE createEnvironmentWithBuiltInLoader(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    std::string program = programPath();
    // When there is no backslash, npos + 1 wraps to 0: the folder is then empty and the whole text
    // is the file name. Otherwise the folder keeps its trailing backslash.
    std::size_t nameStart = program.find_last_of('\\') + 1;
    std::string programFolder = program.substr(0, nameStart);
    std::string programFileName = program.substr(nameStart);

    // Of the caller's options only the browser arguments can be overridden from outside; language,
    // target version and single sign-on are taken straight from the caller further down.
    std::optional<std::wstring> callerArguments =
        callerOption(environmentOptions, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
    EnvironmentRequest given{toUtf8(browserExecutableFolder), toUtf8(userDataFolder),
                             toUtf8(callerArguments ? callerArguments->c_str() : nullptr)};
    EnvironmentRequest environment{environmentVariable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"),
                                   environmentVariable(L"WEBVIEW2_USER_DATA_FOLDER"),
                                   environmentVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS")};
    // A user data folder shared by every program would mix their profiles, so "*" is not
    // honoured for it.
    EnvironmentRequest policies{policy(L"BrowserExecutableFolder", programFileName, true),
                                policy(L"UserDataFolder", programFileName, false),
                                policy(L"AdditionalBrowserArguments", programFileName, true)};
    // From here on only the merged request counts, not the three sources.
    EnvironmentRequest request = applyOverrides(given, environment, policies);

    std::optional<Runtime> runtime;
    // An empty folder means that no particular runtime was asked for, so the installed ones are
    // searched. A named folder is binding: if it fails, there is no fallback to an installed
    // runtime.
    if (request.browserExecutableFolder.empty()) {
        runtime = loadInstalledRuntime();
    } else {
        std::string folder = resolveRuntimeFolder(request.browserExecutableFolder, programFolder);
        if (isEdgeBrowserFolder(folder)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        runtime = loadFixedVersionRuntime(folder);
    }
    if (!runtime) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    auto* options = new EnvironmentOptions;
    // When the arguments are empty the option stays unset, so the runtime's getter call gives null
    // rather than an empty string.
    if (!request.additionalBrowserArguments.empty())
        options->additionalBrowserArguments = toWide(request.additionalBrowserArguments);
    options->language = callerOption(environmentOptions, &ICoreWebView2EnvironmentOptions::get_Language);
    // The caller's target names the SDK it was written for; without one, the runtime found is
    // the newest the program can count on.
    options->targetCompatibleBrowserVersion =
        callerOption(environmentOptions, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion)
            .value_or(toWide(runtime->version));
    // Without an options object the field keeps its initial FALSE.
    if (environmentOptions) environmentOptions->get_AllowSingleSignOnUsingOSPrimaryAccount(&options->allowSingleSignOn);

    // A named variable, because the pointer passed below must stay valid throughout the call.
    std::wstring userData = toWide(request.userDataFolder);
    HRESULT result = runtime->create(true, runtime->type, userData.empty() ? nullptr : userData.c_str(), options,
                                     environmentCreatedHandler);
    // Gives up the reference the object was created with. It is deleted here unless the runtime
    // took one of its own, so options must not be used after this line.
    options->Release();
    return result;
}

// Both results share one signature, so the caller need not know which loader it got.
CreateCoreWebView2EnvironmentWithOptionsFunction findLoader() {
    // The program's folder and the system folders only: a WebView2Loader.dll that lands in
    // the working directory or on PATH (say, in Downloads) must never run inside the program.
    HMODULE module = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return createEnvironmentWithBuiltInLoader;
    FARPROC entry = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
    if (!entry) {
        FreeLibrary(module);
        // A DLL of that name without the expected export is treated like none at all.
        return createEnvironmentWithBuiltInLoader;
    }
    // The module is deliberately not freed, as the returned pointer leads into its code.
    return reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunction>(reinterpret_cast<void*>(entry));
}
