// Mirvane.msi as the user installs it: msiexec without elevation puts the program, its
// Start-menu shortcut and its installed-programs entry in place for the current user only;
// a newer package replaces it; removing it takes everything but the user's profile folder.
// Wine brings its own Windows Installer engine, which is what these tests run against.
#include "launcher/constants.h"
#include "packages.h"
#include "probe.h"

#include <msi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// The shell allocates the path, and CoTaskMemFree must be called whether or not the call
// succeeded; it accepts null. A failed lookup yields an empty string.
std::wstring knownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

std::wstring programsFolder() { return knownFolder(FOLDERID_LocalAppData) + L"\\Programs"; }
std::wstring installFolder() { return programsFolder() + L"\\Mirvane"; }
std::wstring installedProgram() { return installFolder() + L"\\Mirvane.exe"; }
std::wstring startMenuShortcut() { return knownFolder(FOLDERID_Programs) + L"\\Mirvane.lnk"; }

// Where the program keeps the user's logins and site data.
std::wstring profileFolder() {
    // The profile is LOCALAPPDATA\Mirvane, beside the Programs folder and not inside it. The
    // install folder is Programs\Mirvane, so removing one can leave the other untouched.
    wchar_t local[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    return std::wstring(local) + L"\\Mirvane";
}

// A folder of that name does not count as a file.
bool fileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The bytes of a file; a missing file reads as a marker no real file holds.
std::string contents(const std::wstring& path) {
    // The marker carries the path, so two missing files at different paths compare as different
    // instead of both reading as empty and equal.
    if (!fileExists(path)) return "<missing " + utf8(path) + ">";
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Names of files and folders directly inside, sorted because the order of a Windows directory
// search depends on the file system. The tests compare the result with fixed lists. A folder that
// cannot be searched gives an empty list, the same as an empty one.
std::vector<std::wstring> entries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
    // next.
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A path as compared here: lower case, without a trailing separator.
std::wstring comparable(std::wstring path) {
    std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Every file and folder under `folder`, as comparable paths.
void collect(const std::wstring& folder, std::set<std::wstring>& paths) {
    for (const std::wstring& name : entries(folder)) {
        std::wstring path = folder + L"\\" + name;
        // A folder is recorded before its contents are visited, so an empty folder left behind
        // shows up too. The starting folder itself is not recorded.
        paths.insert(comparable(path));
        if (folderExists(path)) collect(path, paths);
    }
}

// What a user and the programs they run can see on disk: their profile and the shared
// ProgramData, without temporary files.
std::set<std::wstring> diskSnapshot() {
    std::set<std::wstring> paths;
    collect(knownFolder(FOLDERID_Profile), paths);
    collect(knownFolder(FOLDERID_ProgramData), paths);
    wchar_t temp[MAX_PATH] = {};
    // GetTempPathW returns the length of a path that ends in a backslash. Lowering and trimming it
    // makes it a prefix of the stored paths and also matches the temporary folder itself.
    std::wstring tempFolder = comparable(std::wstring(temp, GetTempPathW(MAX_PATH, temp)));
    std::erase_if(paths, [&](const std::wstring& path) { return path.starts_with(tempFolder); });
    return paths;
}

// What is in the first set but not in the second. std::set_difference needs both ranges sorted,
// which the sets guarantee. Swapping the arguments turns "left behind" into "removed".
std::vector<std::wstring> without(const std::set<std::wstring>& paths, const std::set<std::wstring>& other) {
    std::vector<std::wstring> difference;
    std::set_difference(paths.begin(), paths.end(), other.begin(), other.end(), std::back_inserter(difference));
    return difference;
}

// The last lines of an msiexec log, to explain a failed installation.
std::string logTail(const std::wstring& log) {
    std::vector<std::string> lines = readLines(log);
    std::string tail;
    // The size is unsigned, so the subtraction is made only above 25 lines: 100 lines start at
    // index 75, 10 lines at index 0.
    for (std::size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return "msiexec log " + utf8(log) + ":\n" + tail;
}

// The loaded flag tells a link that could not be read from one whose fields are really empty.
struct Shortcut {
    bool loaded = false;
    std::wstring target;
    std::wstring arguments;
    std::wstring workingFolder;
    std::wstring iconFile;
};

Shortcut readShortcut(const std::wstring& path) {
    Shortcut shortcut;
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
    // needs its own CoUninitialize. A failed call must not be paired with one, hence the check at
    // the end.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    // Each step uses the pointer obtained by the one before, so the chain stops at the first
    // failure and leaves the shortcut marked as not loaded.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        int iconIndex = 0;
        shortcut.loaded = true;
        // SLGP_RAWPATH returns the target as stored in the link, without expanding environment
        // variables.
        if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) shortcut.target = text;
        // Cleared before each call so that a field the shell leaves unwritten cannot take over the
        // previous field's text.
        text[0] = 0;
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) shortcut.arguments = text;
        text[0] = 0;
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) shortcut.workingFolder = text;
        text[0] = 0;
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &iconIndex))) shortcut.iconFile = text;
    }
    // The interfaces must be released before COM is shut down for this thread.
    if (file) file->Release();
    if (link) link->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    return shortcut;
}

// The installed products of this upgrade code, as the installed-programs list knows them.
std::vector<std::wstring> installedProducts() {
    std::vector<std::wstring> products;
    // A product code is a GUID in braces, 38 characters, plus the terminating null.
    wchar_t product[39];
    for (DWORD index = 0; MsiEnumRelatedProductsW(upgradeCode, 0, index, product) == ERROR_SUCCESS; ++index)
        products.push_back(product);
    return products;
}

// The products installed in one context (for the current user when per-user), of this upgrade code.
std::vector<std::wstring> productsIn(MSIINSTALLCONTEXT context) {
    std::vector<std::wstring> installed = installedProducts();
    std::vector<std::wstring> products;
    wchar_t product[39];
    for (DWORD index = 0;
         MsiEnumProductsExW(nullptr, nullptr, context, index, product, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index) {
        // MsiEnumProductsExW cannot filter by upgrade code and lists unrelated products too, so
        // its result is intersected with the related ones.
        if (std::find(installed.begin(), installed.end(), product) != installed.end()) products.push_back(product);
    }
    return products;
}

std::wstring productInfo(const std::wstring& product, const wchar_t* property,
                         MSIINSTALLCONTEXT context = MSIINSTALLCONTEXT_USERUNMANAGED) {
    // The size goes in as the buffer's capacity and comes back as the length without the
    // terminating null. A failure is returned as text, such as <error 1605> for an unknown
    // product, so a test can compare it like any other value.
    wchar_t value[1024] = {};
    DWORD size = 1024;
    UINT status = MsiGetProductInfoExW(product.c_str(), nullptr, context, property, value, &size);
    return status == ERROR_SUCCESS ? std::wstring(value, size) : L"<error " + std::to_wstring(status) + L">";
}

// The installed product is state shared by the whole user account, so these tests must not run
// side by side. Each one removes the product before it starts, in case an earlier run was cut
// short, and again when it ends. A test drives msiexec through the helpers here and then inspects
// disk, shortcut and installer database with the functions above.
class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        removeInstalled();
        // A fatal failure in SetUp keeps the test body from running, so no test mistakes a
        // leftover installation for its own result.
        ASSERT_TRUE(installedProducts().empty()) << "a Mirvane product is installed and cannot be removed";
        ASSERT_FALSE(fileExists(installedProgram()));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = freshFolder(L"installer-" + wide(info->name()));
    }

    void TearDown() override { removeInstalled(); }

    // msiexec ARGUMENTS /qn, logging to the case folder: its exit status.
    DWORD msiexec(const std::wstring& arguments) {
        // The counter gives each run its own file, and log always names the latest one. A failure
        // message streamed after an ASSERT is built once the installation has finished, so
        // logTail(log) reads the right file.
        log = folder + L"\\msiexec-" + std::to_wstring(++calls) + L".log";
        std::wstring commandLine = L"msiexec " + arguments + L" /qn /l*v \"" + log + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessW may write to the command line, so it gets the string's own modifiable
        // buffer. If the process cannot start, the error code is returned in place of an exit
        // status, and the callers' comparison with 0 fails.
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return GetLastError();
        // Kept as the result when msiexec runs longer than 120000 ms, two minutes; the process is
        // then ended. The exit code is read only after the wait succeeds, because a running
        // process would report STILL_ACTIVE.
        DWORD status = WAIT_TIMEOUT;
        if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &status);
        } else {
            TerminateProcess(process.hProcess, WAIT_TIMEOUT);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return status;
    }

    DWORD install(const std::wstring& package) { return msiexec(L"/i \"" + package + L"\""); }

    void removeInstalled() {
        // The product codes are gathered in full before the first removal. Enumerating by index
        // while products disappear would skip some.
        for (const std::wstring& product : installedProducts()) msiexec(L"/x " + product);
    }

    // Starts the program the Start-menu shortcut points at (from the case folder, where the
    // probe keeps its output); without the WebView2 Runtime, as under Wine, it shows its
    // notice, which is answered here.
    void runInstalledProgram() {
        Shortcut shortcut = readShortcut(startMenuShortcut());
        // A fatal assertion here leaves only this helper; the calling test carries on with its
        // next statement.
        ASSERT_TRUE(shortcut.loaded);
        Process program({shortcut.target, folder, {{L"MIRVANE_RECORDER_LOG", folder + L"\\opens.txt"}}});
        // #32770 is the window class of standard Windows dialogs, message boxes included. The
        // process id keeps a box from another program from matching.
        HWND box = waitForWindow(L"#32770", L"Mirvane", program.id(), 20000);
        ASSERT_NE(box, nullptr) << "the installed program shows no notice";
        EXPECT_EQ(boxText(box), wide(std::string(missingRuntimeText)));
        dismissBox(box);
        // Answering the notice must let the program end by itself with status 0 within 20 seconds.
        EXPECT_EQ(program.waitExit(20000), 0u);
    }

    std::wstring folder;
    std::wstring log;
    int calls = 0;
};

TEST_F(Installer, InstallsProgramShortcutAndEntryForTheCurrentUser) {
    ASSERT_EQ(install(packagePath), 0u) << logTail(log);

    // Comparing the whole listing also catches extra files, not just a missing program.
    EXPECT_EQ(entries(installFolder()), std::vector<std::wstring>{L"Mirvane.exe"});
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a mismatch from printing two
    // whole binaries.
    EXPECT_TRUE(contents(installedProgram()) == contents(binFolder() + L"\\Mirvane.exe"))
        << "the installed Mirvane.exe differs from the built one";

    Shortcut shortcut = readShortcut(startMenuShortcut());
    ASSERT_TRUE(shortcut.loaded) << utf8(startMenuShortcut());
    EXPECT_EQ(comparable(shortcut.target), comparable(installedProgram()));
    EXPECT_EQ(shortcut.arguments, L"");
    EXPECT_EQ(comparable(shortcut.workingFolder), comparable(installFolder()));
    // The icon is compared by its bytes, since the shortcut may point at a copy stored elsewhere.
    EXPECT_TRUE(contents(shortcut.iconFile) == contents(iconPath)) << "shortcut icon " << utf8(shortcut.iconFile);
    EXPECT_FALSE(fileExists(knownFolder(FOLDERID_CommonPrograms) + L"\\Mirvane.lnk")) << "shortcut for all users";

    std::vector<std::wstring> products = installedProducts();
    ASSERT_EQ(products.size(), 1u);
    const std::wstring& product = products[0];
    EXPECT_EQ(MsiQueryProductStateW(product.c_str()), INSTALLSTATE_DEFAULT);
    EXPECT_EQ(productInfo(product, L"InstalledProductName"), L"Mirvane");
    EXPECT_EQ(productInfo(product, L"Publisher"), L"Tavri");
    EXPECT_EQ(productInfo(product, L"VersionString"), packageVersion);
    EXPECT_TRUE(contents(productInfo(product, L"ProductIcon")) == contents(iconPath))
        << "entry icon " << utf8(productInfo(product, L"ProductIcon"));
    // Installed for this user, not for the machine.
    EXPECT_EQ(productsIn(MSIINSTALLCONTEXT_USERUNMANAGED), products);
    EXPECT_EQ(productsIn(MSIINSTALLCONTEXT_MACHINE), std::vector<std::wstring>{});
    // Asking for the same product in the machine context must fail as unknown, which confirms from
    // a second side that the installation is per user.
    EXPECT_EQ(productInfo(product, L"VersionString", MSIINSTALLCONTEXT_MACHINE),
              L"<error " + std::to_wstring(ERROR_UNKNOWN_PRODUCT) + L">");
}

TEST_F(Installer, InstalledProgramRuns) {
    ASSERT_EQ(install(packagePath), 0u) << logTail(log);
    runInstalledProgram();
}

TEST_F(Installer, NewerVersionReplacesTheInstalledOne) {
    ASSERT_EQ(install(packagePath), 0u) << logTail(log);
    std::vector<std::wstring> before = installedProducts();
    ASSERT_EQ(before.size(), 1u);

    ASSERT_EQ(install(nextPackagePath), 0u) << logTail(log);
    std::vector<std::wstring> after = installedProducts();
    ASSERT_EQ(after.size(), 1u) << "the older version was not removed";
    // The two packages carry different product codes but share the upgrade code. If the older
    // product stayed, both would be listed and the size check above would fail.
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(MsiQueryProductStateW(before[0].c_str()), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(productInfo(after[0], L"VersionString"), nextVersion);
    EXPECT_TRUE(contents(installedProgram()) == contents(nextProgramPath)) << "the older Mirvane.exe is still there";
    EXPECT_EQ(entries(installFolder()), std::vector<std::wstring>{L"Mirvane.exe"});
    EXPECT_EQ(comparable(readShortcut(startMenuShortcut()).target), comparable(installedProgram()));

    // The older package refuses to go over the newer one and changes nothing.
    EXPECT_EQ(install(packagePath), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    // The same product code must still be listed, so the refused package has neither removed nor
    // replaced the newer one.
    EXPECT_EQ(installedProducts(), after);
    EXPECT_TRUE(contents(installedProgram()) == contents(nextProgramPath));
}

TEST_F(Installer, UninstallRemovesProgramShortcutAndEntryButKeepsTheProfile) {
    // The profile folder is the program's to create.
    std::wstring profile = profileFolder();
    std::error_code ignored;
    // Clearing the profile first keeps it out of the snapshot below and makes its later presence
    // proof that the program created it.
    std::filesystem::remove_all(std::filesystem::path(profile), ignored);
    std::set<std::wstring> before = diskSnapshot();

    ASSERT_EQ(install(packagePath), 0u) << logTail(log);
    runInstalledProgram();
    ASSERT_TRUE(folderExists(profile)) << "the program made no profile folder";
    // Stands for the user's own data; its bytes are compared again after the removal.
    std::ofstream(std::filesystem::path(profile + L"\\Login Data"), std::ios::binary) << "user data";

    std::vector<std::wstring> products = installedProducts();
    ASSERT_EQ(products.size(), 1u);
    // Must be read while the product is installed. Afterwards the query returns an error text
    // instead of a path, and the check that the icon is gone would pass without testing anything.
    std::wstring icon = productInfo(products[0], L"ProductIcon");
    // As the installed-programs list does it: by product code.
    ASSERT_EQ(msiexec(L"/x " + products[0]), 0u) << logTail(log);

    EXPECT_FALSE(fileExists(installedProgram()));
    EXPECT_FALSE(folderExists(installFolder()));
    EXPECT_FALSE(fileExists(startMenuShortcut()));
    EXPECT_TRUE(installedProducts().empty());
    EXPECT_EQ(MsiQueryProductStateW(products[0].c_str()), INSTALLSTATE_UNKNOWN);
    EXPECT_FALSE(fileExists(icon)) << utf8(icon);
    EXPECT_EQ(contents(profile + L"\\Login Data"), "user data");

    // Nothing else is left, and nothing that was there is gone. Windows Installer may keep
    // its own per-user folder, which a fresh prefix lacks until the first installation.
    std::set<std::wstring> after = diskSnapshot();
    // Starts from the disk as it was and adds what may remain: the profile folder and the one file
    // written above. Anything else the program or the installer leaves under the scanned folders
    // is reported.
    std::set<std::wstring> expected = before;
    expected.insert({comparable(profile), comparable(profile + L"\\Login Data")});
    expected.insert(comparable(knownFolder(FOLDERID_RoamingAppData) + L"\\Microsoft\\Installer"));
    // Added to both sets, so the installer's own folder counts neither as left behind if it is new
    // nor as removed if it has gone.
    after.insert(comparable(knownFolder(FOLDERID_RoamingAppData) + L"\\Microsoft\\Installer"));
    EXPECT_EQ(without(after, expected), std::vector<std::wstring>{}) << "left behind";
    EXPECT_EQ(without(before, after), std::vector<std::wstring>{}) << "removed";
}

TEST_F(Installer, UninstallLeavesOtherProgramsAlone) {
    // Remembered before anything is created, so that the clean-up takes away the Programs folder
    // only if it was not there before.
    bool programsFolderExisted = folderExists(programsFolder());
    std::wstring other = programsFolder() + L"\\Other";
    // Creates the missing parent folders as well, so it works where no Programs folder exists yet.
    SHCreateDirectoryExW(nullptr, other.c_str(), nullptr);
    std::ofstream(std::filesystem::path(other + L"\\Other.exe"), std::ios::binary) << "another program";

    ASSERT_EQ(install(packagePath), 0u) << logTail(log);
    // Removes by package file here, where the test above uses the product code, so both ways of
    // uninstalling are exercised.
    ASSERT_EQ(msiexec(L"/x \"" + std::wstring(packagePath) + L"\""), 0u) << logTail(log);

    EXPECT_FALSE(folderExists(installFolder()));
    // Expects a Programs folder with nothing in it but Other, so any further program installed
    // there for this user would fail the check.
    EXPECT_EQ(entries(programsFolder()), std::vector<std::wstring>{L"Other"});
    EXPECT_EQ(contents(other + L"\\Other.exe"), "another program");
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(other), ignored);
    // RemoveDirectoryW deletes only an empty folder, so anything still inside keeps it in place.
    if (!programsFolderExisted) RemoveDirectoryW(programsFolder().c_str());
}

}  // namespace
