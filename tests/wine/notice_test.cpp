// The program on a PC without the WebView2 Runtime (a fresh Wine prefix has none): it says
// so, then opens the runtime download and the web application in the default browser.
#include "launcher/constants.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// What one run showed. The two flags start at the values that fail the checks, so a run in which
// no box appears cannot pass by default.
struct NoticeRun {
    std::wstring folder;
    std::wstring boxText;
    bool openedBeforeDismissal = true;
    bool hostWindowBehind = false;
    std::optional<DWORD> exitStatus;
    std::vector<std::string> opens;
    std::vector<std::string> log;
};

// Runs Mirvane.exe from its own folder with `localAppData` (nullopt: unset) and answers the notice.
NoticeRun runToNotice(const std::wstring& name, const std::optional<std::wstring>& localAppData,
                      const std::function<void(const std::wstring&)>& prepare = {}) {
    NoticeRun run;
    run.folder = freshFolder(name);
    copyInto(binFolder() + L"\\Mirvane.exe", run.folder);
    // Runs after the copy but before the start, so a test can arrange what the program will find
    // on disk. The default is an empty function, which must not be called.
    if (prepare) prepare(run.folder);
    std::wstring opens = run.folder + L"\\opens.txt";

    Process program({run.folder + L"\\Mirvane.exe",
                     run.folder,
                     {{L"LOCALAPPDATA", localAppData}, {L"MIRVANE_RECORDER_LOG", opens}}});
    HWND box = waitForWindow(L"#32770", L"Mirvane", program.id(), 20000);
    if (box) {
        run.boxText = boxText(box);
        // With 0 milliseconds waitForWindow still looks once, so the host window has to be there
        // already while the box is up.
        run.hostWindowBehind = waitForWindow(L"webview", L"Mirvane", program.id(), 0) != nullptr;
        Sleep(500);  // give a wrongly early open time to show up
        // A file the recorder has not created reads as no lines, which counts as nothing opened.
        run.openedBeforeDismissal = !readLines(opens).empty();
        dismissBox(box);
    }
    run.exitStatus = program.waitExit(20000);
    // The pages may be recorded later than the program's exit, so this waits on its own for the 2
    // addresses that `bothPages` lists.
    run.opens = recordedOpens(opens, 2, 10000);
    run.log = program.logMessages();
    return run;
}

const std::vector<std::string> bothPages = {std::string(runtimeDownloadAddress), std::string(appAddress)};
const std::vector<std::string> missingRuntimeLog = {"Result: 80070002"};

TEST(Notice, SaysWhatIsMissingThenOpensDownloadAndApp) {
    NoticeRun run = runToNotice(L"notice", L"C:\\cases\\notice\\Local");
    EXPECT_EQ(run.boxText, wide(std::string(missingRuntimeText)));
    EXPECT_TRUE(run.hostWindowBehind) << "the empty host window stays behind the notice";
    EXPECT_FALSE(run.openedBeforeDismissal) << "no page opens before the notice is dismissed";
    EXPECT_EQ(run.exitStatus, 0u);
    EXPECT_EQ(run.opens, bothPages);
    EXPECT_EQ(run.log, missingRuntimeLog);
    EXPECT_TRUE(folderExists(L"C:\\cases\\notice\\Local\\Mirvane"));
}

// LOCALAPPDATA ends in a backslash here, and the folder must still be Local\Mirvane. The test
// creates nothing below the case folder, so the program has to make the whole chain, AppData and
// Local included.
TEST(Notice, ProfileFolderUnderNonAsciiFolderWithTrailingSeparator) {
    const std::wstring local = L"C:\\cases\\unicode\\Zoë Ångström\\AppData\\Local";
    NoticeRun run = runToNotice(L"unicode", local + L"\\");
    EXPECT_EQ(run.exitStatus, 0u);
    EXPECT_EQ(run.opens, bothPages);
    EXPECT_TRUE(folderExists(local + L"\\Mirvane"));
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((local + L"\\*").c_str(), &entry);
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Leaves out the "." and ".." entries, so the list holds just what was created in
            // Local. A second folder with a garbled name would show up here.
            if (entry.cFileName[0] != L'.') names.push_back(entry.cFileName);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    EXPECT_EQ(names, std::vector<std::wstring>{L"Mirvane"});
}

// An empty value is set as an empty variable, while nullopt removes it. Either way the profile
// path has no base and resolves against the working folder, which runToNotice sets to the
// program's own folder.
TEST(Notice, EmptyOrUnsetLocalAppDataGivesRelativeProfileFolder) {
    for (const auto& [name, value] :
         {std::pair<std::wstring, std::optional<std::wstring>>{L"empty", L""}, {L"unset", std::nullopt}}) {
        NoticeRun run = runToNotice(name, value);
        EXPECT_EQ(run.exitStatus, 0u) << utf8(name);
        EXPECT_EQ(run.opens, bothPages) << utf8(name);
        EXPECT_TRUE(folderExists(run.folder + L"\\Mirvane")) << utf8(name);
    }
}

TEST(Notice, ProfileFolderBlockedByAFileChangesNothingVisible) {
    NoticeRun run = runToNotice(L"blocked", L"C:\\cases\\blocked\\Local", [](const std::wstring& folder) {
        CreateDirectoryW((folder + L"\\Local").c_str(), nullptr);
        // A plain file takes the name the profile folder needs, so the folder cannot be created.
        // The handle is closed at once because only the file's existence matters.
        CloseHandle(CreateFileW((folder + L"\\Local\\Mirvane").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    });
    EXPECT_EQ(run.boxText, wide(std::string(missingRuntimeText)));
    EXPECT_EQ(run.exitStatus, 0u);
    EXPECT_EQ(run.opens, bothPages);
    EXPECT_EQ(run.log, missingRuntimeLog);
    // The path does exist, but as a file, and folderExists answers true only for a directory.
    EXPECT_FALSE(folderExists(L"C:\\cases\\blocked\\Local\\Mirvane"));
}

}  // namespace
