// The built-in loader and findLoader against a real registry and file system (a Wine prefix):
// runtime registrations, a fake runtime DLL at the expected place, fake WebView2Loader.dlls.
// Every test puts back the registry keys, files and environment variables it changed.
#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/loader.h"
#include "browserwindow/win32/runtimesearch.h"
#include "tests/loader/fakes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the built-in loader through one fixture and findLoader through another. A loader test
// copies the fake runtime into a folder, makes that folder known through the registry, an
// environment variable or an argument, calls create, and then reads the fake's own record of the
// call. Registry and environment changes are held by scoped objects in the fixture until TearDown.
// TearDown first has to release the kept options and unload the fake, because the record lives in
// the DLL's memory and a loaded DLL's file cannot be deleted.
constexpr wchar_t clientsKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The runtime's folder is registered here as "EBWebView", while its version, "pv", is under the
// Clients key.
constexpr wchar_t clientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Relative to a hive: the tests use it under both the machine's and the user's, with one subkey
// for each setting.
constexpr wchar_t policiesKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2";
constexpr wchar_t clientName[] = L"EmbeddedBrowserWebView.dll";
constexpr wchar_t loaderName[] = L"WebView2Loader.dll";
// Passed along and compared as text; the fake runtime does not open it, so it need not exist.
constexpr wchar_t profile[] = L"C:\\Profiles\\Mirvane";

std::wstring programPath() {
    wchar_t path[MAX_PATH * 4];
    // The returned length leaves out the terminator, so it is the string's length as it stands.
    DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return std::wstring(path, length);
}

std::wstring programFolder() {
    std::wstring path = programPath();
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring programFileName() {
    std::wstring path = programPath();
    return path.substr(path.rfind(L'\\') + 1);
}

// The fakes lie in a subfolder under names of their own, and a test copies one to the place and
// name the loader looks for: fake-client.dll becomes EmbeddedBrowserWebView.dll, for example.
std::wstring fake(const wchar_t* name) { return programFolder() + L"\\loader-fakes\\" + name; }

// Ignores case, as Windows file names do, so a path reported by the system may differ in case from
// the one the test built.
bool samePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The view is combined with the access rights: KEY_WOW64_32KEY or KEY_WOW64_64KEY picks a view,
// and 0 means the program's native one.
bool keyExists(HKEY hive, REGSAM view, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Creates a key; deleting the first key on its path that was missing undoes the creation.
class ScopedRegistryKey {
public:
    ScopedRegistryKey(HKEY hive, REGSAM view, const std::wstring& path) : hive(hive), view(view) {
        // Tries ever longer prefixes of the path. If SOFTWARE\Microsoft exists but EdgeUpdate
        // below it does not, the loop stops with "SOFTWARE\Microsoft\EdgeUpdate" in created. In
        // the last round end is npos, so the prefix is the whole path.
        for (std::size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
            std::wstring prefix = path.substr(0, end);
            if (!keyExists(hive, view, prefix.c_str())) {
                created = prefix;
                break;
            }
            // The whole path was there already: created stays empty and the destructor deletes
            // nothing.
            if (end == std::wstring::npos) break;
        }
        // Has to come after the search above, since this call also creates the missing parents and
        // would hide which key was the first one missing.
        RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    }
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    ~ScopedRegistryKey() {
        if (key) RegCloseKey(key);
        if (created.empty()) return;
        std::size_t split = created.rfind(L'\\');
        HKEY parent = nullptr;
        // The parent may be gone already, when another object's deletion took a tree that included
        // this key; then nothing is left to undo.
        if (RegOpenKeyExW(hive, created.substr(0, split).c_str(), 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS)
            return;
        // Removes the key with its values and everything below it. The call takes no view flag, so
        // the view comes from the handle the parent was opened with.
        RegDeleteTreeW(parent, created.substr(split + 1).c_str());
        RegCloseKey(parent);
    }

    void set(const wchar_t* name, const std::wstring& value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    HKEY hive;
    REGSAM view;
    HKEY key = nullptr;
    std::wstring created;
};

// Sets a variable, or removes it when the value is null, and puts back what it found when
// destroyed.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name(name) {
        // With no buffer the call returns the size including the terminator, and 0 for a variable
        // that is not set. "abc" gives 4 here and 3 from the second call, hence the resize. An
        // empty variable gives 1 and then 0, so it is remembered as empty and not as missing.
        DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(GetEnvironmentVariableW(name, old.data(), size));
            previous = old;
        }
        SetEnvironmentVariableW(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // Passing null removes the variable, which restores the state of one that was not set before.
    ~ScopedEnvironment() { SetEnvironmentVariableW(name.c_str(), previous ? previous->c_str() : nullptr); }

private:
    std::wstring name;
    std::optional<std::wstring> previous;
};

// Options as a caller could pass them, with every property set.
class CallerOptions final : public ICoreWebView2EnvironmentOptions {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Answers to its own interface and IUnknown and refuses the rest, clearing the pointer as
        // COM requires.
        if (riid != IID_IUnknown && riid != ICoreWebView2EnvironmentOptions::iid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        return S_OK;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy(L"--caller-flag", value);
    }
    // The setters refuse and the getters return fixed texts, so arguments that reach the runtime
    // longer than "--caller-flag" cannot have been read from this object alone.
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(L"de-CH", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        // Unlike any version the tests register, so the record shows whether the caller's version
        // or the registered one was passed on.
        return copy(L"99.0.1150.2", value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

private:
    // Follows COM's rule for returned strings: allocated here with CoTaskMemAlloc, freed by the
    // caller with CoTaskMemFree. The size includes the terminator, so "de-CH" takes 6 wide
    // characters.
    static HRESULT copy(const wchar_t* text, LPWSTR* value) {
        std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*value, text, bytes);
        return S_OK;
    }
};

// The marker keeps a null text distinct from an empty one in comparisons.
std::wstring text(const RecordedText& recorded) { return recorded.null ? L"<null>" : recorded.value; }

// For failure messages, which are narrow text: each unit outside ASCII becomes a question mark.
std::string utf8(const std::wstring& wide) {
    std::string narrow;
    for (wchar_t c : wide) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// Everything the loader looks at, cleared so that only what a test sets counts.
class LoaderTest : public testing::Test {
protected:
    void SetUp() override {
        // A real runtime or policy would decide the results in place of the test's own entries, so
        // its presence in either hive and either view skips the test. TearDown runs after a skip
        // too, and so has to cope with nothing having been set up.
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_32KEY), static_cast<REGSAM>(0)}) {
                if (keyExists(hive, view, clientsKey) || keyExists(hive, view, clientStateKey) ||
                    keyExists(hive, view, policiesKey))
                    GTEST_SKIP() << "a WebView2 runtime or policy is registered here; these tests need a clean prefix";
            }
        }
        for (const wchar_t* name : {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
                                    L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"})
            setEnvironment(name, nullptr);
        temp = std::filesystem::temp_directory_path().wstring();
        // Without this the joined paths would contain a double backslash, and samePath, which
        // compares text, would not match them with the path the system reports for the DLL.
        if (temp.back() == L'\\') temp.pop_back();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        temp += L"\\mirvane-loader-" + std::to_wstring(GetCurrentProcessId());
        std::filesystem::create_directories(temp);
        folders.push_back(temp);
        // The default install roots lie in the test's own folder.
        setEnvironment(L"ProgramFiles(x86)", (temp + L"\\ProgramFilesX86").c_str());
        setEnvironment(L"LOCALAPPDATA", (temp + L"\\LocalAppData").c_str());
    }

    void TearDown() override {
        // Has to come before the unloading below: the record that holds this pointer is inside the
        // DLL.
        if (FakeClientCall* call = fakeCall(); call && call->keptOptions) call->keptOptions->Release();
        // Each load by the loader adds a reference to the module, so one FreeLibrary may not be
        // enough. The limit keeps a module that refuses to unload from hanging the run.
        for (int i = 0; i < 8; ++i) {
            HMODULE client = GetModuleHandleW(clientName);
            if (!client) break;
            FreeLibrary(client);
        }
        // The helper came in as an import of the fake and has to leave with it, so finding it
        // still loaded means the unloading did not work.
        EXPECT_EQ(GetModuleHandleW(L"fake-client-helper.dll"), nullptr);
        keys.clear();
        environment.clear();
        // Takes the overload that reports an error instead of throwing, so one folder that cannot
        // be removed does not keep the next from being tried.
        std::error_code ignored;
        for (const std::wstring& folder : folders) std::filesystem::remove_all(folder, ignored);
    }

    void setEnvironment(const wchar_t* name, const wchar_t* value) {
        environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

    // The object is on the heap, so the returned reference stays valid when more keys are added to
    // the vector.
    ScopedRegistryKey& key(HKEY hive, REGSAM view, const std::wstring& path) {
        keys.push_back(std::make_unique<ScopedRegistryKey>(hive, view, path));
        return *keys.back();
    }

    // Without a version folder just the version is registered, and the loader has to build the
    // path from a default install root.
    void registerRuntime(HKEY hive, REGSAM view, const wchar_t* pv, const wchar_t* versionFolder = nullptr) {
        key(hive, view, clientsKey).set(L"pv", pv);
        if (versionFolder) key(hive, view, clientStateKey).set(L"EBWebView", versionFolder);
    }

    // Puts the fake runtime DLL into a runtime folder; returns the DLL's path. Its helper DLL
    // goes beside it and nowhere else, so it loads only if the loader searches that folder.
    std::wstring placeClient(const std::wstring& runtimeFolder) {
        std::wstring x64 = runtimeFolder + L"\\EBWebView\\x64";
        std::filesystem::create_directories(x64);
        std::wstring dll = x64 + L"\\" + clientName;
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and
        // cannot be used in a function that returns one. FALSE lets the copy replace an existing
        // file.
        EXPECT_TRUE(CopyFileW(fake(L"fake-client.dll").c_str(), dll.c_str(), FALSE));
        std::wstring helper = x64 + L"\\fake-client-helper.dll";
        EXPECT_TRUE(CopyFileW(fake(L"fake-client-helper.dll").c_str(), helper.c_str(), FALSE));
        return dll;
    }

    // Null when the built-in loader loaded no fake runtime.
    static FakeClientCall* fakeCall() {
        // Looks among the loaded modules by file name, wherever the DLL came from. It neither
        // loads the DLL nor adds a reference, so asking does not change when the fake unloads.
        HMODULE client = GetModuleHandleW(clientName);
        if (!client) return nullptr;
        auto function =
            reinterpret_cast<FakeClientCallFunction>(reinterpret_cast<void*>(GetProcAddress(client, "fakeClientCall")));
        // Points into the DLL's own memory, so the result must not be used after the DLL is
        // unloaded.
        return function ? function() : nullptr;
    }

    // By default no folder is given, which makes the loader search for an installed runtime, and
    // no options are passed.
    HRESULT create(PCWSTR browserExecutableFolder = nullptr, ICoreWebView2EnvironmentOptions* options = nullptr,
                   PCWSTR userDataFolder = profile) {
        handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT, ICoreWebView2Environment*) {
                ++handlerCalls;
                return S_OK;
            });
        HRESULT result = createEnvironmentWithBuiltInLoader(browserExecutableFolder, userDataFolder, options, handler);
        // Gives up the test's reference. The member is afterwards just an address for expectCalled
        // to compare; nothing here calls through it.
        handler->Release();
        return result;
    }

    // Checks that the fake at `dll` was called once, as an installed runtime is called.
    void expectCalled(const std::wstring& dll, int runtimeType, const wchar_t* version) {
        // A failed ASSERT leaves this helper and not the test that called it, so tests that read
        // more of the record look it up and check it again.
        FakeClientCall* call = fakeCall();
        ASSERT_NE(call, nullptr) << "no runtime DLL was loaded";
        // Also shows that the DLL was loaded afresh, since a record left from an earlier call
        // would count 2.
        EXPECT_EQ(call->calls, 1);
        EXPECT_TRUE(samePath(call->module, dll)) << utf8(call->module) << " instead of " << utf8(dll);
        EXPECT_TRUE(call->checkRunningInstance);
        // The tests expect 0 for a registered runtime and 1 for one whose folder was given by the
        // caller, the environment or a policy.
        EXPECT_EQ(call->runtimeType, runtimeType);
        EXPECT_EQ(call->queryOptions, S_OK);
        EXPECT_EQ(call->queryOther, E_NOINTERFACE);
        EXPECT_EQ(text(call->targetCompatibleBrowserVersion), version);
        EXPECT_EQ(call->handler, handler);
    }

    std::wstring temp;
    std::vector<std::wstring> folders;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    std::vector<std::unique_ptr<ScopedRegistryKey>> keys;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler = nullptr;
    int handlerCalls = 0;
};

// Taken from the loader's own constant, so the expected version follows when that changes.
const std::wstring builtInVersion(builtInTargetVersion.begin(), builtInTargetVersion.end());
const REGSAM view32 = KEY_WOW64_32KEY;
const REGSAM view64 = KEY_WOW64_64KEY;

// Where an installer puts a version below an install root; the loader has to arrive at the same
// path from "pv" alone.
std::wstring defaultFolder(const std::wstring& root, const wchar_t* pv) {
    return root + L"\\Microsoft\\EdgeWebView\\Application\\" + pv;
}

TEST_F(LoaderTest, WithoutAnyRuntimeFailsWithFileNotFoundAndNeverCallsTheHandler) {
    // 0x80070002 is Win32 error 2, file not found, as an HRESULT. The cast is needed because the
    // literal is unsigned and HRESULT is signed.
    EXPECT_EQ(create(), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(fakeCall(), nullptr);
}

TEST_F(LoaderTest, UsesTheMachineRuntimeRegisteredIn32BitViewWithItsFolder) {
    // Lies under neither default root, so the loader can reach it just through the registered
    // folder.
    std::wstring folder = temp + L"\\Runtime\\131.0.2903.146";
    std::wstring dll = placeClient(folder);
    registerRuntime(HKEY_LOCAL_MACHINE, view32, L"131.0.2903.146", folder.c_str());

    EXPECT_EQ(create(), fakeClientResult);

    expectCalled(dll, 0, L"131.0.2903.146");
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->userDataFolder), profile);
    // With neither options nor environment arguments the runtime has to see null and not an empty
    // string.
    EXPECT_EQ(text(call->additionalBrowserArguments), L"<null>");
    EXPECT_EQ(text(call->language), L"<null>");
    EXPECT_EQ(call->allowSingleSignOn, FALSE);
    EXPECT_EQ(handlerCalls, 0);  // the fake runtime never answers
}

// Checks the ground the preference tests stand on: if both views were one key, an entry meant for
// one would also be found in the other.
TEST_F(LoaderTest, The32BitViewIsNotTheNativeView) {
    std::wstring folder = temp + L"\\Runtime\\131.0.2903.146";
    placeClient(folder);
    registerRuntime(HKEY_LOCAL_MACHINE, view32, L"131.0.2903.146", folder.c_str());
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, view64, clientsKey));
    // A 64-bit program sees the 32-bit view's keys under WOW6432Node.
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, 0, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients"));
}

TEST_F(LoaderTest, UsesTheMachineRuntimeInTheNativeViewUnderTheDefaultRoot) {
    std::wstring dll = placeClient(defaultFolder(temp + L"\\ProgramFilesX86", L"120.0.2210.91"));
    registerRuntime(HKEY_LOCAL_MACHINE, view64, L"120.0.2210.91");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 0, L"120.0.2210.91");
}

TEST_F(LoaderTest, UsesThePerUserRuntimeUnderLocalAppData) {
    std::wstring dll = placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 0, L"131.0.2903.146");
}

TEST_F(LoaderTest, PrefersTheRegisteredFolderToTheDefaultRoot) {
    // Both folders hold a working fake, so the path in the record is what tells them apart.
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    std::wstring folder = temp + L"\\Elsewhere\\131";
    std::wstring dll = placeClient(folder);
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146", folder.c_str());

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 0, L"131.0.2903.146");
}

// The three versions rule out other orders: the expected 131 is neither the highest nor the
// lowest, and it is registered last.
TEST_F(LoaderTest, Prefers32BitViewToNativeViewToUser) {
    std::wstring folder32 = temp + L"\\Machine32\\131.0.2903.146";
    std::wstring dll32 = placeClient(folder32);
    placeClient(defaultFolder(temp + L"\\ProgramFilesX86", L"130.0.2849.80"));
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"132.0.2957.127"));
    registerRuntime(HKEY_LOCAL_MACHINE, view64, L"130.0.2849.80");
    registerRuntime(HKEY_CURRENT_USER, 0, L"132.0.2957.127");
    registerRuntime(HKEY_LOCAL_MACHINE, view32, L"131.0.2903.146", folder32.c_str());

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll32, 0, L"131.0.2903.146");
}

// The user's version is the higher one, 132 against 130, so the place of registration decides and
// not the version.
TEST_F(LoaderTest, PrefersTheMachineNativeViewToTheUser) {
    std::wstring dll64 = placeClient(defaultFolder(temp + L"\\ProgramFilesX86", L"130.0.2849.80"));
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"132.0.2957.127"));
    registerRuntime(HKEY_LOCAL_MACHINE, view64, L"130.0.2849.80");
    registerRuntime(HKEY_CURRENT_USER, 0, L"132.0.2957.127");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll64, 0, L"130.0.2849.80");
}

TEST_F(LoaderTest, IgnoresEmptyAndZeroVersions) {
    std::wstring machineFolder = temp + L"\\Machine";
    placeClient(machineFolder);
    key(HKEY_LOCAL_MACHINE, view32, clientsKey).set(L"pv", L"");
    key(HKEY_LOCAL_MACHINE, view32, clientStateKey).set(L"EBWebView", machineFolder);
    registerRuntime(HKEY_LOCAL_MACHINE, view64, L"0.0.0.0", machineFolder.c_str());
    std::wstring dll = placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 0, L"131.0.2903.146");
}

TEST_F(LoaderTest, GoesOnWhenARegisteredRuntimeHasNoDll) {
    // This entry comes first in the search and names the higher version, but no DLL is there, so
    // the search has to go on to the user's 129.
    registerRuntime(HKEY_LOCAL_MACHINE, view32, L"131.0.2903.146", (temp + L"\\Uninstalled").c_str());
    std::wstring dll = placeClient(defaultFolder(temp + L"\\LocalAppData", L"129.0.2792.65"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"129.0.2792.65");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 0, L"129.0.2792.65");
}

TEST_F(LoaderTest, ARegistrationWithoutItsDllCountsAsNoRuntime) {
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");
    EXPECT_EQ(create(), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(LoaderTest, PassesTheCallersOptionsOnAndAppendsTheEnvironmentsArguments) {
    std::wstring dll = placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");
    // Contains a language switch to show that the text is appended as it is: the language property
    // stays "de-CH".
    setEnvironment(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--env-flag --lang=fr");
    CallerOptions options;

    EXPECT_EQ(create(nullptr, &options), fakeClientResult);

    // The caller's 99.0.1150.2 wins over the registered 131.0.2903.146.
    expectCalled(dll, 0, L"99.0.1150.2");
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->additionalBrowserArguments), L"--caller-flag --env-flag --lang=fr");
    EXPECT_EQ(text(call->language), L"de-CH");
    EXPECT_EQ(call->allowSingleSignOn, TRUE);
}

TEST_F(LoaderTest, TheEnvironmentsArgumentsAloneAreEnough) {
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");
    setEnvironment(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--env-flag");

    EXPECT_EQ(create(), fakeClientResult);
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    // The environment's text arrives without a leading space although there is nothing before it
    // to join.
    EXPECT_EQ(text(call->additionalBrowserArguments), L"--env-flag");
}

TEST_F(LoaderTest, TheEnvironmentReplacesTheUserDataFolder) {
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");
    setEnvironment(L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\Elsewhere\\Profile");

    EXPECT_EQ(create(), fakeClientResult);
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->userDataFolder), L"D:\\Elsewhere\\Profile");
}

TEST_F(LoaderTest, NoUserDataFolderStaysNull) {
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");

    EXPECT_EQ(create(nullptr, nullptr, nullptr), fakeClientResult);
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->userDataFolder), L"<null>");
}

TEST_F(LoaderTest, AFixedVersionFolderTakesTheVersionOfItsBrowserExecutable) {
    std::wstring folder = temp + L"\\Fixed";
    std::wstring dll = placeClient(folder);
    ASSERT_TRUE(CopyFileW(fake(L"msedgewebview2.exe").c_str(), (folder + L"\\msedgewebview2.exe").c_str(), FALSE));
    // A registered runtime does not matter once a folder is given.
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");

    EXPECT_EQ(create(folder.c_str()), fakeClientResult);
    // 120.0.2210.91 comes from the copied executable, as the registered runtime says
    // 131.0.2903.146.
    expectCalled(dll, 1, L"120.0.2210.91");
}

// The DLL is there but no msedgewebview2.exe, so there is nothing to read a version from.
TEST_F(LoaderTest, AFixedVersionFolderWithoutVersionGetsTheBuiltInOne) {
    std::wstring folder = temp + L"\\Fixed";
    std::wstring dll = placeClient(folder);

    EXPECT_EQ(create(folder.c_str()), fakeClientResult);
    expectCalled(dll, 1, builtInVersion.c_str());
}

// A given folder is final: the loader must not fall back to the installed runtime, which would
// work here.
TEST_F(LoaderTest, AFixedVersionFolderWithoutDllIsNoRuntimeEvenWithAnInstalledOne) {
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");

    EXPECT_EQ(create((temp + L"\\Missing").c_str()), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(fakeCall(), nullptr);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(LoaderTest, TheEnvironmentsFolderReplacesTheCallersAndIsRelativeToTheProgram) {
    std::wstring relative = L"loader-fixed-" + std::to_wstring(GetCurrentProcessId());
    std::wstring folder = programFolder() + L"\\" + relative;
    // Noted for deletion before anything is put there, because this folder is outside the test's
    // temporary one.
    folders.push_back(folder);
    std::wstring dll = placeClient(folder);
    setEnvironment(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", relative.c_str());

    // The caller's folder does not exist, so success means that the environment's was used.
    EXPECT_EQ(create((temp + L"\\Missing").c_str()), fakeClientResult);
    expectCalled(dll, 1, builtInVersion.c_str());
}

TEST_F(LoaderTest, TheEdgeBrowsersFolderIsNotSupported) {
    std::wstring folder = temp + L"\\Microsoft\\Edge\\Application\\131.0.2903.146";
    // A working DLL is placed here, so the refusal is due to the path and not to a missing file.
    placeClient(folder);

    // 0x80070032 is Win32 error 50, not supported, which sets this case apart from a missing
    // runtime.
    EXPECT_EQ(create(folder.c_str()), static_cast<HRESULT>(0x80070032));
    EXPECT_EQ(fakeCall(), nullptr);

    // The same place with forward slashes, other case and no version folder has to be recognized
    // as well.
    setEnvironment(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (temp + L"/microsoft/EDGE/application").c_str());
    EXPECT_EQ(create(), static_cast<HRESULT>(0x80070032));
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(LoaderTest, APolicyNamesTheFolderForThisProgram) {
    std::wstring folder = temp + L"\\PolicyFixed";
    std::wstring dll = placeClient(folder);
    // A policy value is named after the program's file, or "*" for all programs; its data is the
    // setting.
    key(HKEY_CURRENT_USER, 0, std::wstring(policiesKey) + L"\\BrowserExecutableFolder")
        .set(programFileName().c_str(), folder);
    key(HKEY_CURRENT_USER, 0, std::wstring(policiesKey) + L"\\UserDataFolder")
        .set(programFileName().c_str(), L"E:\\PolicyProfile");
    key(HKEY_CURRENT_USER, 0, std::wstring(policiesKey) + L"\\AdditionalBrowserArguments").set(L"*", L"--policy-flag");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(dll, 1, builtInVersion.c_str());
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->userDataFolder), L"E:\\PolicyProfile");
    EXPECT_EQ(text(call->additionalBrowserArguments), L"--policy-flag");
}

TEST_F(LoaderTest, TheMachinesPolicyComesBeforeTheUsersAndTheEnvironmentBeforeBoth) {
    std::wstring machineFolder = temp + L"\\MachinePolicy";
    std::wstring machineDll = placeClient(machineFolder);
    std::wstring environmentFolder = temp + L"\\EnvironmentFixed";
    std::wstring environmentDll = placeClient(environmentFolder);
    key(HKEY_LOCAL_MACHINE, 0, std::wstring(policiesKey) + L"\\BrowserExecutableFolder").set(L"*", machineFolder);
    // Names this program exactly, yet the machine's "*" has to win: the hive is compared before
    // the name.
    key(HKEY_CURRENT_USER, 0, std::wstring(policiesKey) + L"\\BrowserExecutableFolder")
        .set(programFileName().c_str(), temp + L"\\UserPolicy");
    // "*" does not apply to the user data folder.
    key(HKEY_LOCAL_MACHINE, 0, std::wstring(policiesKey) + L"\\UserDataFolder").set(L"*", L"E:\\Shared");

    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(machineDll, 1, builtInVersion.c_str());
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(text(call->userDataFolder), profile);
    // Clears the way for a second create in the same test. Left loaded, the first fake would still
    // be found under the shared file name, with its old record. The pointer is released and
    // cleared while the record still exists; after FreeLibrary, call must not be used.
    call->keptOptions->Release();
    call->keptOptions = nullptr;
    FreeLibrary(GetModuleHandleW(clientName));

    setEnvironment(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", environmentFolder.c_str());
    EXPECT_EQ(create(), fakeClientResult);
    expectCalled(environmentDll, 1, builtInVersion.c_str());
}

TEST_F(LoaderTest, TheRuntimeKeepsTheOptionsAliveWithItsOwnReference) {
    placeClient(defaultFolder(temp + L"\\LocalAppData", L"131.0.2903.146"));
    registerRuntime(HKEY_CURRENT_USER, 0, L"131.0.2903.146");
    ASSERT_EQ(create(), fakeClientResult);
    FakeClientCall* call = fakeCall();
    ASSERT_NE(call, nullptr);
    ICoreWebView2EnvironmentOptions* options = call->keptOptions;
    ASSERT_NE(options, nullptr);
    // The test takes over the reference, so TearDown must not release it a second time.
    call->keptOptions = nullptr;

    LPWSTR value = nullptr;
    EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(&value), S_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, L"131.0.2903.146");
    CoTaskMemFree(value);
    // Each getter has to refuse a null target with E_POINTER instead of writing through it.
    EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
    EXPECT_EQ(options->get_AdditionalBrowserArguments(nullptr), E_POINTER);
    EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(nullptr), E_POINTER);
    EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(nullptr), E_POINTER);
    EXPECT_EQ(options->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(options->put_Language(L"fr-CA"), S_OK);
    EXPECT_EQ(options->get_Language(&value), S_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, L"fr-CA");
    CoTaskMemFree(value);
    EXPECT_EQ(options->put_AdditionalBrowserArguments(nullptr), S_OK);
    // Starts from a value that is not null, so the check below passes just when the getter itself
    // writes null.
    value = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(options->get_AdditionalBrowserArguments(&value), S_OK);
    EXPECT_EQ(value, nullptr);
    BOOL allow = TRUE;
    EXPECT_EQ(options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE), S_OK);
    EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
    EXPECT_EQ(allow, TRUE);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM identifies an object by its IUnknown pointer, so this one must equal the options' own.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(options));
    // Drops the reference QueryInterface just added; the 1 that remains is the one taken over from
    // the record.
    EXPECT_EQ(unknown->Release(), 1u);
    // The loader let go of its own reference once the call returned.
    EXPECT_EQ(options->Release(), 0u);
}

// findLoader looks beside the program, so these tests place WebView2Loader.dll there and take
// it away again.
class FindLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        besideProgram = programFolder() + L"\\" + loaderName;
        // A DLL already there would be found by findLoader and decide the tests that expect the
        // built-in loader.
        ASSERT_EQ(GetFileAttributesW(besideProgram.c_str()), INVALID_FILE_ATTRIBUTES)
            << "a WebView2Loader.dll was left beside the test program";
        folder = std::filesystem::temp_directory_path().wstring();
        if (folder.back() == L'\\') folder.pop_back();
        folder += L"\\mirvane-findloader-" + std::to_wstring(GetCurrentProcessId());
        std::filesystem::create_directories(folder);
    }

    void TearDown() override {
        // The DLL that findLoader loaded has to be unloaded before its file can be deleted; the
        // limit again prevents an endless loop.
        for (int i = 0; i < 8; ++i) {
            HMODULE loader = GetModuleHandleW(loaderName);
            if (!loader) break;
            FreeLibrary(loader);
        }
        DeleteFileW(besideProgram.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Proves that an ordinary LoadLibrary would have run the planted DLL.
    static void expectPlainLoadFinds() {
        // Without this check, a test that expects the planted DLL to be ignored would also pass
        // when the DLL was not within reach at all.
        HMODULE planted = LoadLibraryW(loaderName);
        EXPECT_NE(planted, nullptr);
        // Unloaded at once, since a module still in memory under this name could be handed to a
        // later load by name.
        if (planted) FreeLibrary(planted);
    }

    std::wstring besideProgram;
    std::wstring folder;
};

TEST_F(FindLoaderTest, WithoutWebView2LoaderTheBuiltInLoaderIsUsedSilently) {
    EXPECT_EQ(findLoader(), &createEnvironmentWithBuiltInLoader);
}

TEST_F(FindLoaderTest, PrefersWebView2LoaderBesideTheProgram) {
    ASSERT_TRUE(CopyFileW(fake(L"fake-loader.dll").c_str(), besideProgram.c_str(), FALSE));
    CreateCoreWebView2EnvironmentWithOptionsFunction create = findLoader();
    ASSERT_NE(create, nullptr);
    EXPECT_NE(create, &createEnvironmentWithBuiltInLoader);
    // The fake ignores its arguments, so nulls will do, and its result shows that the DLL's
    // function ran.
    EXPECT_EQ(create(nullptr, nullptr, nullptr, nullptr), fakeLoaderResult);
}

TEST_F(FindLoaderTest, IgnoresWebView2LoaderInTheWorkingDirectory) {
    ASSERT_TRUE(CopyFileW(fake(L"fake-loader.dll").c_str(), (folder + L"\\" + loaderName).c_str(), FALSE));
    wchar_t previous[MAX_PATH * 4];
    GetCurrentDirectoryW(static_cast<DWORD>(std::size(previous)), previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    expectPlainLoadFinds();

    CreateCoreWebView2EnvironmentWithOptionsFunction create = findLoader();
    // Restored before the check and before TearDown, because Windows does not delete a folder that
    // is a process's working directory.
    SetCurrentDirectoryW(previous);

    EXPECT_EQ(create, &createEnvironmentWithBuiltInLoader);
}

TEST_F(FindLoaderTest, IgnoresWebView2LoaderOnPath) {
    ASSERT_TRUE(CopyFileW(fake(L"fake-loader.dll").c_str(), (folder + L"\\" + loaderName).c_str(), FALSE));
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    // The folder goes first, so that the planted DLL is met before any other on the path. The
    // destructor puts PATH back when the test returns.
    ScopedEnvironment searchPath(L"PATH", (folder + L";" + path).c_str());
    expectPlainLoadFinds();

    EXPECT_EQ(findLoader(), &createEnvironmentWithBuiltInLoader);
}

TEST_F(FindLoaderTest, AWebView2LoaderWithoutTheEntryPointIsLetGo) {
    ASSERT_TRUE(CopyFileW(fake(L"empty.dll").c_str(), besideProgram.c_str(), FALSE));
    EXPECT_EQ(findLoader(), &createEnvironmentWithBuiltInLoader);
    // Falling back is not enough: the DLL without the entry point must not stay loaded either.
    EXPECT_EQ(GetModuleHandleW(loaderName), nullptr);
}

}  // namespace
