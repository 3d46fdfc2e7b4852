// Start-up where the profile folder cannot be made: the program ignores that failure (no
// message, no log line) and leaves the outcome to the browser view. With a runtime (the
// double) the window comes up with that user data folder; without any runtime the notice
// road is taken as always.
#include "launcher/constants.h"
#include "road.h"

#include <gtest/gtest.h>

namespace {

std::wstring longFolder(const std::wstring& folder) {
    std::wstring path = folder;
    while (path.size() <= MAX_PATH) path += L"\\a folder name of some length";
    return path;
}

// One way the profile folder cannot be made; `folder` is the case's folder C:\cases\<name>.
struct Fault {
    const wchar_t* name;
    std::optional<std::wstring> (*localAppData)(const std::wstring& folder);  // nullopt: unset
    std::wstring (*profileFolder)(const std::wstring& folder);                // what the program must ask for
    void (*prepare)(const std::wstring& folder);                              // puts the obstacle in place
    const wchar_t* workingFolder = nullptr;                                   // nullptr: the case's folder
};

void nothing(const std::wstring&) {}

const Fault startupFaults[] = {
    {L"file", [](const std::wstring& f) { return std::optional(f + L"\\Local.txt"); },
     [](const std::wstring& f) { return f + L"\\Local.txt\\Mirvane"; },
     [](const std::wstring& f) {
         CloseHandle(CreateFileW((f + L"\\Local.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
     }},
    {L"missingdrive",
     [](const std::wstring&) { return std::optional<std::wstring>(L"Q:\\Users\\ana\\AppData\\Local"); },
     [](const std::wstring&) { return std::wstring(L"Q:\\Users\\ana\\AppData\\Local\\Mirvane"); }, nothing},
    // Windows ignores the read-only mark of a folder when creating in it, and so does Wine...
    {L"readonly", [](const std::wstring& f) { return std::optional(f + L"\\Locked"); },
     [](const std::wstring& f) { return f + L"\\Locked\\Mirvane"; },
     [](const std::wstring& f) {
         CreateDirectoryW((f + L"\\Locked").c_str(), nullptr);
         SetFileAttributesW((f + L"\\Locked").c_str(), FILE_ATTRIBUTE_READONLY);
     }},
    // ... so the folder nobody may create anything in, even root, is /proc.
    {L"unwritable", [](const std::wstring&) { return std::optional<std::wstring>(L"Z:\\proc"); },
     [](const std::wstring&) { return std::wstring(L"Z:\\proc\\Mirvane"); }, nothing},
    {L"long", [](const std::wstring& f) { return std::optional(longFolder(f)); },
     [](const std::wstring& f) { return longFolder(f) + L"\\Mirvane"; }, nothing},
    // Without LOCALAPPDATA the profile folder lies in the working folder.
    {L"workingfolder", [](const std::wstring&) { return std::optional<std::wstring>(); },
     [](const std::wstring&) { return std::wstring(L"Mirvane"); }, nothing, L"Z:\\proc"},
};

std::wstring caseName(const Fault& fault, const wchar_t* road) { return std::wstring(fault.name) + L"-" + road; }
std::wstring caseFolder(const Fault& fault, const wchar_t* road) { return L"C:\\cases\\" + caseName(fault, road); }

// Starts the program from the case's folder with the fault in place.
Road start(const Fault& fault, const wchar_t* road, bool withRuntime) {
    std::wstring folder = caseFolder(fault, road);
    RoadOptions options;
    options.loaderBesideProgram = withRuntime;
    options.environment = {{L"LOCALAPPDATA", fault.localAppData(folder)}};
    options.prepare = fault.prepare;
    if (fault.workingFolder) options.workingFolder = fault.workingFolder;
    return startRoad(caseName(fault, road), "close=messages", options);
}

TEST(StartupFaults, TheMissingDriveIsMissing) {
    EXPECT_EQ(GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST(StartupFaults, WithARuntimeTheWindowComesUpWithThatProfileFolder) {
    for (const Fault& fault : startupFaults) {
        SCOPED_TRACE(utf8(fault.name));
        Road road = start(fault, L"window", true);
        EXPECT_EQ(road.program->waitExit(30000), 0u);
        std::vector<Entry> journal = road.journal();
        EXPECT_EQ(faults(journal), std::vector<std::string>{});
        EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{});
        std::vector<Entry> created = entries(journal, "CreateCoreWebView2EnvironmentWithOptions");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0]["userDataFolder"], utf8(fault.profileFolder(caseFolder(fault, L"window"))));
        EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 1u);
    }
}

TEST(StartupFaults, WithoutARuntimeTheNoticeRoadIsTakenAsAlways) {
    for (const Fault& fault : startupFaults) {
        SCOPED_TRACE(utf8(fault.name));
        Road road = start(fault, L"notice", false);
        HWND box = waitForWindow(L"#32770", L"Mirvane", road.program->id(), 20000);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(boxText(box), wide(std::string(missingRuntimeText)));
        dismissBox(box);
        EXPECT_EQ(road.program->waitExit(20000), 0u);
        EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{"Result: 80070002"});
        EXPECT_EQ(recordedOpens(road.folder + L"\\opens.txt", 2, 10000),
                  (std::vector<std::string>{std::string(runtimeDownloadAddress), std::string(appAddress)}));
    }
}

}  // namespace
