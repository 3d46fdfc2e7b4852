// The program's own loader: with no WebView2Loader.dll beside it, it finds an installed
// runtime (here the double, registered in the prefix) and creates the window through the
// runtime's own entry point.
#include "road.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

// Registration creates and deletes this path, relative to the hive it is given, so both ends have
// to use the same constant.
const wchar_t clientsKey[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// This has to stay an array: `sizeof version` then gives the byte count with the terminating null
// that REG_SZ data needs, here 15 characters of 2 bytes, 30 in all. A pointer would give only its
// own size.
const wchar_t version[] = L"131.0.2903.146";

// Registers a runtime version for the life of the object.
class Registration {
public:
    // `view` goes to both the create and the delete call. With KEY_WOW64_32KEY the key lands in
    // the 32-bit registry view, and a delete without that flag could look in the other one.
    Registration(HKEY hive, REGSAM view) : hive(hive), view(view) {
        HKEY key = nullptr;
        RegCreateKeyExW(hive, clientsKey, 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr);
        RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
        RegCloseKey(key);
    }
    // Removes only the last key of the path together with its pv value; parent keys made on the
    // way stay behind. The tests declare the registration before the Road, so it is destroyed
    // after it.
    ~Registration() { RegDeleteKeyExW(hive, clientsKey, view, 0); }
    // A copy would delete the key a second time, or while the first object still relies on it.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    HKEY hive;
    REGSAM view;
};

// Puts the double where an installed runtime keeps its client DLL.
void installClient(const std::wstring& versionFolder) {
    std::wstring folder;
    // The loop leaves `folder` at the deepest level, which the copy below then uses as its target.
    for (const wchar_t* part : {L"", L"\\EBWebView", L"\\EBWebView\\x64"}) {
        folder = versionFolder + part;
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    }
    CopyFileW(doubleDll().c_str(), (folder + L"\\EmbeddedBrowserWebView.dll").c_str(), FALSE);
}

// Waits for the exit before reading the journal, so the entries are complete. `runtimeType` is "0"
// for a registered runtime and "1" for a folder named by the environment.
void expectWindowThroughRuntime(Road& road, const char* runtimeType) {
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_TRUE(faults(journal).empty());
    EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{});
    std::vector<Entry> created = entries(journal, "CreateWebViewEnvironmentWithOptionsInternal");
    // Must be an ASSERT, because the lines below index the first entry.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["checkRunningInstance"], "1");
    EXPECT_EQ(created[0]["runtimeType"], runtimeType);
    EXPECT_EQ(created[0]["userDataFolder"], utf8(road.localAppData + L"\\Mirvane"));
    EXPECT_EQ(created[0]["options"], "set");
    EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 1u);
}

TEST(BuiltInLoader, FindsARuntimeInstalledForTheUser) {
    Registration registration(HKEY_CURRENT_USER, 0);
    RoadOptions options;
    options.loaderBesideProgram = false;
    options.prepare = [](const std::wstring& folder) {
        // The folder carries the same version as the pv value, which is how the registration leads
        // to the client DLL.
        installClient(folder + L"\\Local\\Microsoft\\EdgeWebView\\Application\\" + version);
    };
    Road road = startRoad(L"peruser", "close=messages", options);
    expectWindowThroughRuntime(road, "0");
}

TEST(BuiltInLoader, FindsARuntimeInstalledForTheMachine) {
    Registration registration(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    RoadOptions options;
    options.loaderBesideProgram = false;
    // Names the same folder that `prepare` fills, so this literal path and the case name given to
    // startRoad have to change together.
    options.environment = {{L"ProgramFiles(x86)", L"C:\\cases\\permachine\\Programs"}};
    options.prepare = [](const std::wstring& folder) {
        installClient(folder + L"\\Programs\\Microsoft\\EdgeWebView\\Application\\" + version);
    };
    Road road = startRoad(L"permachine", "close=messages", options);
    expectWindowThroughRuntime(road, "0");
}

TEST(BuiltInLoader, UsesAFixedVersionRuntimeNamedByTheEnvironment) {
    RoadOptions options;
    options.loaderBesideProgram = false;
    options.environment = {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\cases\\fixed\\Runtime"}};
    // Nothing is registered here, and the client goes straight under the named folder with no
    // version level between.
    options.prepare = [](const std::wstring& folder) { installClient(folder + L"\\Runtime"); };
    Road road = startRoad(L"fixed", "close=messages", options);
    expectWindowThroughRuntime(road, "1");
}

// A DLL that merely lies in the working directory (say, Downloads) never runs in the program.
TEST(BuiltInLoader, IgnoresAWebView2LoaderInTheWorkingDirectory) {
    RoadOptions options;
    options.loaderBesideProgram = false;
    options.workingFolder = L"C:\\cases\\downloads";
    // CreateDirectoryW makes one level at a time, so the parent comes first; if it already exists
    // the call just fails.
    CreateDirectoryW(L"C:\\cases", nullptr);
    CreateDirectoryW(options.workingFolder.c_str(), nullptr);
    copyInto(doubleDll(), options.workingFolder);
    Road road = startRoad(L"planted", "close=messages", options);
    HWND box = waitForWindow(L"#32770", L"Mirvane", road.program->id(), 20000);
    ASSERT_NE(box, nullptr) << "no runtime: the notice";
    dismissBox(box);
    EXPECT_EQ(road.program->waitExit(20000), 0u);
    EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{"Result: 80070002"});
    EXPECT_TRUE(road.journal().empty()) << "the planted DLL was loaded";
}

}  // namespace
