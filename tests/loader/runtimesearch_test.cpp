/*
 * Pins down, row by row, how strings describing a WebView2 runtime turn into a decision: is a
 * version installed, which client DLL path results, is a folder absolute or part of the Edge
 * browser, and which settings win. The registry-style values and folders are passed in as
 * literals, so each rule is tested apart from the machine's own setup. Most groups follow one
 * pattern: a case struct, a stream operator that names the row in failure messages, a
 * parameterised test and its table. The later tables lean on rules shown earlier; the DLL lookup,
 * for instance, depends on both version parsing and the absolute-path test.
 */
#include "browserwindow/win32/runtimesearch.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct VersionCase {
    const char* text;
    bool parses;
    RuntimeVersion version;
    bool installed;
};

// GoogleTest finds this operator by argument-dependent lookup and would otherwise print the struct
// as raw bytes. The quotes make leading or trailing spaces and the empty string visible.
std::ostream& operator<<(std::ostream& out, const VersionCase& c) { return out << '"' << c.text << '"'; }

class RuntimeVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(RuntimeVersionTest, ParsesAndDecidesWhetherInstalled) {
    const VersionCase& c = GetParam();
    std::optional<RuntimeVersion> version = parseRuntimeVersion(c.text);
    EXPECT_EQ(version.has_value(), c.parses);
    // EXPECT_EQ above does not stop the test, so the optional is checked again before it is
    // dereferenced.
    if (c.parses && version) EXPECT_EQ(*version, c.version);
    EXPECT_EQ(namesInstalledRuntime(c.text), c.installed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeVersionTest,
    testing::Values(VersionCase{"131.0.2903.146", true, {131, 0, 2903, 146}, true},
                    VersionCase{"0.0.0.1", true, {0, 0, 0, 1}, true}, VersionCase{"0.0.0.0", true, {0, 0, 0, 0}, false},
                    VersionCase{"00.0.000.0", true, {0, 0, 0, 0}, false},
                    VersionCase{"4294967295.0.0.0", true, {4294967295u, 0, 0, 0}, true},
                    VersionCase{"4294967296.0.0.0", false, {}, false}, VersionCase{"", false, {}, false},
                    VersionCase{"abc", false, {}, false}, VersionCase{"1.2", false, {}, false},
                    VersionCase{"1.2.3", false, {}, false}, VersionCase{"1.2.3.4.5", false, {}, false},
                    VersionCase{"1.2.3.", false, {}, false}, VersionCase{".1.2.3", false, {}, false},
                    VersionCase{"1..2.3", false, {}, false}, VersionCase{"131.0.2903.146 ", false, {}, false},
                    VersionCase{" 131.0.2903.146", false, {}, false}, VersionCase{"-1.0.0.0", false, {}, false},
                    VersionCase{"+1.0.0.0", false, {}, false}, VersionCase{"131.0.2903.146 beta", false, {}, false}));

// The numbers are picked so that comparing text would give the wrong answer: "9" sorts after "10"
// and "99" after "146". In the third check the second part decides, 1 against 0, whatever the
// 9999s behind it say.
TEST(RuntimeVersion, ComparesPartByPart) {
    EXPECT_LT(*parseRuntimeVersion("9.0.0.0"), *parseRuntimeVersion("10.0.0.0"));
    EXPECT_LT(*parseRuntimeVersion("131.0.2903.99"), *parseRuntimeVersion("131.0.2903.146"));
    EXPECT_GT(*parseRuntimeVersion("131.1.0.0"), *parseRuntimeVersion("131.0.9999.9999"));
    EXPECT_EQ(*parseRuntimeVersion("131.0.2903.146"), *parseRuntimeVersion("131.0.2903.146"));
}

TEST(RuntimeRegistrations, MachineBeforeUserAnd32BitViewFirst) {
    // Fatal, because the lines below index elements 0 to 2.
    ASSERT_EQ(runtimeRegistrations.size(), 3u);
    EXPECT_EQ(runtimeRegistrations[0].hive, Hive::machine);
    EXPECT_EQ(runtimeRegistrations[0].view, RegistryView::wow64_32);
    EXPECT_EQ(runtimeRegistrations[1].hive, Hive::machine);
    EXPECT_EQ(runtimeRegistrations[1].view, RegistryView::native);
    EXPECT_EQ(runtimeRegistrations[2].hive, Hive::user);
    EXPECT_EQ(runtimeRegistrations[2].view, RegistryView::native);
}

// One registration as it would be read, and the DLL path expected from it. The name also becomes
// the suffix of the generated test, so it must be unique and hold only letters, digits and
// underscores.
struct RuntimeCase {
    const char* name;
    Hive hive;
    const char* pv;
    const char* versionFolder;
    InstallRoots roots;
    const char* clientDll;  // null: no runtime
};

std::ostream& operator<<(std::ostream& out, const RuntimeCase& c) { return out << c.name; }

class InstalledRuntimeTest : public testing::TestWithParam<RuntimeCase> {};

TEST_P(InstalledRuntimeTest, FindsTheClientDll) {
    const RuntimeCase& c = GetParam();
    std::optional<InstalledRuntime> runtime = installedRuntime(c.hive, c.pv, c.versionFolder, c.roots);
    // Returns before the comparisons below, since comparing a string with a null pointer is
    // undefined.
    if (!c.clientDll) {
        EXPECT_FALSE(runtime.has_value());
        return;
    }
    ASSERT_TRUE(runtime.has_value());
    EXPECT_EQ(runtime->clientDll, c.clientDll);
    EXPECT_EQ(runtime->version, c.pv);
}

// The first root serves machine registrations and the second user ones. The ë checks that
// non-ASCII text comes through the path joining unchanged.
const InstallRoots roots{"C:\\Program Files (x86)", "C:\\Users\\Zoë\\AppData\\Local"};

// The version is judged first: an empty, zero or unparsable pv gives no runtime even beside a
// usable folder. An absolute registered folder is then taken as it is, without the version
// appended, and normalised: D:/Runtimes//WebView/131/ becomes D:\Runtimes\WebView\131. An empty or
// relative one falls back to the root of the hive plus Microsoft\EdgeWebView\Application and the
// version. If that root is itself empty or relative, there is no runtime.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledRuntimeTest,
    testing::Values(
        RuntimeCase{"machine_default_root", Hive::machine, "131.0.2903.146", "", roots,
                    "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.146\\EBWebView\\x64\\"
                    "EmbeddedBrowserWebView.dll"},
        RuntimeCase{"user_default_root", Hive::user, "131.0.2903.146", "", roots,
                    "C:\\Users\\Zoë\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\131.0.2903.146\\"
                    "EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
        RuntimeCase{"registered_folder_wins", Hive::machine, "131.0.2903.146", "D:\\Runtimes\\WebView\\131", roots,
                    "D:\\Runtimes\\WebView\\131\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
        RuntimeCase{"registered_folder_normalised", Hive::user, "131.0.2903.146", "D:/Runtimes//WebView/131/", roots,
                    "D:\\Runtimes\\WebView\\131\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
        RuntimeCase{"registered_unc_folder", Hive::machine, "131.0.2903.146", "\\\\server\\share\\131", roots,
                    "\\\\server\\share\\131\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
        RuntimeCase{"relative_registered_folder_ignored", Hive::machine, "131.0.2903.146", "WebView\\131", roots,
                    "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.146\\EBWebView\\x64\\"
                    "EmbeddedBrowserWebView.dll"},
        RuntimeCase{"empty_pv", Hive::machine, "", "D:\\Runtimes\\WebView\\131", roots, nullptr},
        RuntimeCase{"zero_pv", Hive::user, "0.0.0.0", "D:\\Runtimes\\WebView\\131", roots, nullptr},
        RuntimeCase{"garbage_pv", Hive::machine, "latest", "", roots, nullptr},
        RuntimeCase{"no_machine_root", Hive::machine, "131.0.2903.146", "", InstallRoots{"", "C:\\Local"}, nullptr},
        RuntimeCase{"no_user_root", Hive::user, "131.0.2903.146", "", InstallRoots{"C:\\PF", ""}, nullptr},
        RuntimeCase{"relative_root", Hive::user, "131.0.2903.146", "", InstallRoots{"", "Local"}, nullptr}),
    [](const testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

struct PathCase {
    const char* path;
    bool absolute;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << '"' << c.path << '"'; }

class AbsolutePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(AbsolutePathTest, Decides) { EXPECT_EQ(isAbsolutePath(GetParam().path), GetParam().absolute); }

// A drive needs a letter, a colon and a separator: C:x depends on the current folder of drive C,
// and \x on the current drive, so neither is absolute. Exactly two leading separators start a
// network path; three do not. Forward slashes count as separators too.
INSTANTIATE_TEST_SUITE_P(Cases, AbsolutePathTest,
                         testing::Values(PathCase{"C:\\", true}, PathCase{"c:/x", true}, PathCase{"Z:\\a\\b", true},
                                         PathCase{"\\\\server\\share", true}, PathCase{"//server/share", true},
                                         PathCase{"\\\\?\\C:\\x", true}, PathCase{"C:", false}, PathCase{"C:x", false},
                                         PathCase{"\\x", false}, PathCase{"\\\\\\x", false}, PathCase{"x\\y", false},
                                         PathCase{"1:\\x", false}, PathCase{"", false}));

struct FolderCase {
    const char* folder;
    const char* programFolder;
    const char* resolved;
};

// Both folders are printed because the row "Fixed" appears twice, differing only in the trailing
// backslash of the program folder.
std::ostream& operator<<(std::ostream& out, const FolderCase& c) {
    return out << '"' << c.folder << "\" in \"" << c.programFolder << '"';
}

class RuntimeFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(RuntimeFolderTest, ResolvesAgainstTheProgramFolder) {
    EXPECT_EQ(resolveRuntimeFolder(GetParam().folder, GetParam().programFolder), GetParam().resolved);
}

// An absolute folder ignores the program folder but is still normalised. A relative one is joined
// to it and its dot parts are folded: ..\Shared\Runtime under C:\Apps\Mirvane drops Mirvane and
// gives C:\Apps\Shared\Runtime.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolderTest,
    testing::Values(FolderCase{"D:\\Fixed\\131", "C:\\Apps\\Mirvane", "D:\\Fixed\\131"},
                    FolderCase{"D:/Fixed/131/", "C:\\Apps\\Mirvane", "D:\\Fixed\\131"},
                    FolderCase{"\\\\server\\share\\Fixed", "C:\\Apps\\Mirvane", "\\\\server\\share\\Fixed"},
                    FolderCase{"Fixed", "C:\\Apps\\Mirvane", "C:\\Apps\\Mirvane\\Fixed"},
                    FolderCase{"Fixed", "C:\\Apps\\Mirvane\\", "C:\\Apps\\Mirvane\\Fixed"},
                    FolderCase{".\\runtime\\131", "C:\\Apps\\Mirvane", "C:\\Apps\\Mirvane\\runtime\\131"},
                    FolderCase{"..\\Shared\\Runtime", "C:\\Apps\\Mirvane", "C:\\Apps\\Shared\\Runtime"}));

// A trailing backslash on the folder must not produce a doubled separator in the result.
TEST(ClientDllPath, LiesInTheX64Folder) {
    EXPECT_EQ(clientDllPath("C:\\Fixed\\131"), "C:\\Fixed\\131\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(clientDllPath("C:\\Fixed\\131\\"), "C:\\Fixed\\131\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

struct EdgeCase {
    const char* folder;
    bool edge;
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c) { return out << '"' << c.folder << '"'; }

class EdgeBrowserFolderTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeBrowserFolderTest, Decides) { EXPECT_EQ(isEdgeBrowserFolder(GetParam().folder), GetParam().edge); }

// The match needs two whole neighbouring components, Edge and then Application, in any letter case
// and with either separator. A substring search would wrongly accept MyEdge\Application or
// Edge\ApplicationData. Something must also come before Edge, so the bare relative
// Edge\Application is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeBrowserFolderTest,
    testing::Values(EdgeCase{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\131.0.2903.146", true},
                    EdgeCase{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application", true},
                    EdgeCase{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\", true},
                    EdgeCase{"c:\\program files (x86)\\microsoft\\EDGE\\application\\131", true},
                    EdgeCase{"C:/Program Files (x86)/Microsoft/Edge/Application/131", true},
                    EdgeCase{"C:\\x\\Edge/Application\\131", true},
                    EdgeCase{"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131", false},
                    EdgeCase{"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\131", false},
                    EdgeCase{"C:\\Fixed\\Edge\\ApplicationData", false},
                    EdgeCase{"C:\\MyEdge\\Application\\131", false}, EdgeCase{"Edge\\Application", false},
                    EdgeCase{"", false}));

// The space is added only between two non-empty parts, so an empty side leaves no stray blank at
// either end.
TEST(AppendArguments, SeparatesWithOneSpace) {
    EXPECT_EQ(appendArguments("", ""), "");
    EXPECT_EQ(appendArguments("--a", ""), "--a");
    EXPECT_EQ(appendArguments("", "--b"), "--b");
    EXPECT_EQ(appendArguments("--a --c", "--b=1"), "--a --c --b=1");
}

struct OverrideCase {
    const char* name;
    EnvironmentRequest request;
    EnvironmentRequest environment;
    EnvironmentRequest policies;
    EnvironmentRequest expected;
};

std::ostream& operator<<(std::ostream& out, const OverrideCase& c) { return out << c.name; }

class OverridesTest : public testing::TestWithParam<OverrideCase> {};

// Compares field by field, so a field added to EnvironmentRequest needs its own line here to be
// covered.
TEST_P(OverridesTest, Apply) {
    const OverrideCase& c = GetParam();
    EnvironmentRequest result = applyOverrides(c.request, c.environment, c.policies);
    EXPECT_EQ(result.browserExecutableFolder, c.expected.browserExecutableFolder);
    EXPECT_EQ(result.userDataFolder, c.expected.userDataFolder);
    EXPECT_EQ(result.additionalBrowserArguments, c.expected.additionalBrowserArguments);
}

// For each field the environment's value is used if it is not empty, otherwise the policy's. A
// chosen folder replaces the caller's, while chosen arguments are appended to the caller's. In
// policies_where_environment_is_silent this gives E:\F from the policy, D:\U from the environment,
// and --a followed by --p. When the environment does supply arguments, the policy's are dropped,
// not added as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverridesTest,
    testing::Values(OverrideCase{"nothing", {}, {}, {}, {}},
                    OverrideCase{"caller_only", {"C:\\F", "C:\\U", "--a"}, {}, {}, {"C:\\F", "C:\\U", "--a"}},
                    OverrideCase{"environment_replaces_and_appends",
                                 {"C:\\F", "C:\\U", "--a"},
                                 {"D:\\F", "D:\\U", "--b"},
                                 {},
                                 {"D:\\F", "D:\\U", "--a --b"}},
                    OverrideCase{
                        "environment_without_caller", {}, {"D:\\F", "D:\\U", "--b"}, {}, {"D:\\F", "D:\\U", "--b"}},
                    OverrideCase{"policies_where_environment_is_silent",
                                 {"C:\\F", "C:\\U", "--a"},
                                 {"", "D:\\U", ""},
                                 {"E:\\F", "E:\\U", "--p"},
                                 {"E:\\F", "D:\\U", "--a --p"}},
                    OverrideCase{"environment_beats_policies",
                                 {"", "", ""},
                                 {"D:\\F", "D:\\U", "--b"},
                                 {"E:\\F", "E:\\U", "--p"},
                                 {"D:\\F", "D:\\U", "--b"}}),
    [](const testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

TEST(PolicyValueNames, ProgramBeforeWildcard) {
    // The vector is wrapped in parentheses because the macro would otherwise split its arguments
    // at the comma inside the braces.
    EXPECT_EQ(policyValueNames("Mirvane.exe", true), (std::vector<std::string>{"Mirvane.exe", "*"}));
    EXPECT_EQ(policyValueNames("Mirvane.exe", false), (std::vector<std::string>{"Mirvane.exe"}));
    // An empty program name adds no entry of its own, which leaves the wildcard alone or nothing
    // at all.
    EXPECT_EQ(policyValueNames("", true), (std::vector<std::string>{"*"}));
    EXPECT_TRUE(policyValueNames("", false).empty());
}

// Guards edits to the constant: it must stay a four-part version other than 0.0.0.0.
TEST(BuiltInTargetVersion, IsAnInstalledRuntimeVersion) { EXPECT_TRUE(namesInstalledRuntime(builtInTargetVersion)); }

}  // namespace
