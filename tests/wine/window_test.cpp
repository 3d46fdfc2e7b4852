// The window road: the real Mirvane.exe with the runtime double standing in for WebView2.
#include "browserwindow/bridge.h"
#include "launcher/constants.h"
#include "road.h"

#include <gtest/gtest.h>

namespace {

// Stands for no faults as well as no log lines. Comparing with it, rather than asking empty(),
// makes a failing test print the unexpected lines.
const std::vector<std::string> noLog;

// Gives left,top,right,bottom without spaces, the form of the journal's rectangles, so that the
// two can be compared as text.
std::string rectText(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// Follows one start from environment to navigation. The scenario makes the window close without
// the test's help, so the journal is read only after the process has ended and is complete.
TEST(Window, ComesUpCentredAndLoadsTheApp) {
    Road road = startRoad(L"window", "close=messages");
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);
    EXPECT_EQ(road.program->logMessages(), noLog);

    std::vector<Entry> created = entries(journal, "CreateCoreWebView2EnvironmentWithOptions");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["browserExecutableFolder"], "null");
    EXPECT_EQ(created[0]["userDataFolder"], utf8(road.localAppData + L"\\Mirvane"));
    EXPECT_EQ(created[0]["options"], "null");

    std::vector<Entry> host = entries(journal, "HostWindow");
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host[0]["class"], "webview");
    EXPECT_EQ(host[0]["title"], "Mirvane");
    // A 1200 x 820 window centred on a 1920 x 1080 screen: (1920 - 1200) / 2 = 360 and (1080 -
    // 820) / 2 = 130, which puts the right edge at 1560 and the bottom at 950.
    EXPECT_EQ(host[0]["rect"], "360,130,1560,950");
    unsigned long style = std::stoul(host[0]["style"], nullptr, 16);
    // WS_OVERLAPPEDWINDOW is several bits, so the masked value must equal the whole constant; a
    // plain non-zero test would pass with only one of them set. Other style bits may vary.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<unsigned long>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(host[0]["exstyle"].substr(0, 4), "0000");
    EXPECT_EQ(host[0]["visible"], "1");
    EXPECT_EQ(host[0]["iconIsSmallIcon"], "1") << "one icon for the large and the small class icon";
    EXPECT_EQ(host[0]["iconIsSystemSize"], "1") << "loaded at the system's default icon size";

    // Activation asked for focus before the controller existed; it follows as soon as it does.
    long controllerReady = position(journal, "ControllerCompleted");
    long focus = position(journal, "Controller.MoveFocus");
    ASSERT_GE(controllerReady, 0);
    EXPECT_GT(focus, controllerReady);
    EXPECT_EQ(journal[static_cast<std::size_t>(focus)]["reason"], "programmatic");
    EXPECT_EQ(journal[static_cast<std::size_t>(focus)]["focus"], "view");
    // A call missing from the journal has position -1 and fails here too, since controllerReady is
    // known to be at least 0.
    EXPECT_GT(position(journal, "WebView.add_WebMessageReceived"), controllerReady);
    EXPECT_GT(position(journal, "WebView.add_PermissionRequested"), controllerReady);

    std::vector<Entry> scripts = entries(journal, "WebView.AddScriptToExecuteOnDocumentCreated");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["script"], std::string(startupScript));

    std::vector<Entry> bounds = entries(journal, "Controller.put_Bounds");
    ASSERT_FALSE(bounds.empty());
    // Both values come from the same entry, so the comparison doesn't depend on when the test
    // looks at the window.
    EXPECT_EQ(bounds[0]["bounds"], bounds[0]["hostClient"]);

    // Together with the checks below this fixes the order: bounds, context menus off, developer
    // tools off, then Navigate. The settings must be made before the page is asked for.
    long contextMenus = position(journal, "Settings.put_AreDefaultContextMenusEnabled", "value", "0");
    long devTools = position(journal, "Settings.put_AreDevToolsEnabled", "value", "0");
    EXPECT_GT(contextMenus, position(journal, "Controller.put_Bounds"));
    EXPECT_GT(devTools, contextMenus);

    std::vector<Entry> navigations = entries(journal, "WebView.Navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0]["uri"], std::string(appAddress));
    EXPECT_GT(position(journal, "WebView.Navigate"), devTools);
}

// With an empty scenario the window stays open, so the test can drive it from outside and has to
// close it itself at the end.
TEST(Window, ViewFollowsResizeMoveAndMaximise) {
    Road road = startRoad(L"resize", "");
    ASSERT_TRUE(road.waitFor("PageLoaded"));
    HWND host = road.hostWindow();
    ASSERT_NE(host, nullptr);

    SetWindowPos(host, nullptr, 100, 50, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area is asked of the live window because the frame's share of the 900 x 600
    // depends on the system. The pause gives the program time to react and the journal time to
    // receive the entries.
    RECT client;
    GetClientRect(host, &client);
    Sleep(300);
    std::vector<Entry> resized = entries(road.journal(), "Controller.put_Bounds");
    ASSERT_FALSE(resized.empty());
    // One change of size may set the bounds more than once; only the last value has to match.
    EXPECT_EQ(resized.back()["bounds"], rectText(client));
    EXPECT_FALSE(entries(road.journal(), "Controller.NotifyParentWindowPositionChanged").empty());

    // The resize above has already produced such entries, so the move is proved by a growing
    // count. SWP_NOSIZE makes the system ignore the 0 x 0 size passed with it.
    std::size_t moves = entries(road.journal(), "Controller.NotifyParentWindowPositionChanged").size();
    SetWindowPos(host, nullptr, 20, 30, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    Sleep(300);
    std::vector<Entry> moved = entries(road.journal(), "Controller.NotifyParentWindowPositionChanged");
    EXPECT_GT(moved.size(), moves);
    RECT rect;
    GetWindowRect(host, &rect);
    EXPECT_EQ(moved.back()["hostRect"], rectText(rect));

    ShowWindow(host, SW_MAXIMIZE);
    Sleep(300);
    GetClientRect(host, &client);
    std::vector<Entry> maximised = entries(road.journal(), "Controller.put_Bounds");
    EXPECT_EQ(maximised.back()["bounds"], rectText(client));
    // Guards the comparison above, which would also hold if the window had stayed 900 wide and
    // never been maximised.
    EXPECT_GT(client.right, 1200) << "maximised on a 1920 x 1080 screen";

    PostMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(road.program->waitExit(20000), 0u);
    EXPECT_EQ(faults(road.journal()), noLog);
    EXPECT_EQ(road.program->logMessages(), noLog);
}

// GetFocus only knows the calling thread's windows, so the focus of another process is read
// through its GUI thread. The result is null when that thread has no focus window or the query
// fails, as info starts zeroed.
HWND focusOf(HWND host) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(host, nullptr), &info);
    return info.hwndFocus;
}

// Absolute mouse input runs from 0 to 65535 across the screen, whatever its resolution. On a
// screen 1920 wide, x = 300 becomes 300 * 65535 / 1919 = 10245, and the last pixel, 1919, becomes
// 65535. Move, press and release go out in one SendInput call, so other input can't fall between
// them.
void click(int x, int y) {
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
        input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    SendInput(3, inputs, sizeof(INPUT));
}

TEST(Window, CaptionClickTakesFocusAndActivationGivesItBack) {
    Road road = startRoad(L"focus", "");
    ASSERT_TRUE(road.waitFor("PageLoaded"));
    HWND host = road.hostWindow();
    ASSERT_NE(host, nullptr);
    HWND view = FindWindowExW(host, nullptr, L"MirvaneDoubleView", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(focusOf(host), view) << "the page has focus once it is up";

    RECT rect;
    GetWindowRect(host, &rect);
    // Half a caption height below the top frame is the middle of the title bar; 300 pixels in
    // keeps clear of the icon on the left and the buttons on the right.
    click(rect.left + 300, rect.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
    Sleep(500);
    EXPECT_EQ(focusOf(host), host) << "a caption click moves keyboard focus to the host window";

    std::size_t focusMoves = entries(road.journal(), "Controller.MoveFocus").size();
    // Deactivation, also while minimised (the high word of wParam set), asks for nothing.
    SendMessageW(host, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    // This wParam is 0x10000: not zero, yet still a deactivation, because the state is in the low
    // word alone. A handler that tested the whole value would wrongly move the focus.
    SendMessageW(host, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    Sleep(200);
    EXPECT_EQ(entries(road.journal(), "Controller.MoveFocus").size(), focusMoves);

    SendMessageW(host, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    Sleep(200);
    std::vector<Entry> moves = entries(road.journal(), "Controller.MoveFocus");
    // Exactly one more request: a single activation must not ask for focus twice. The assertion
    // also ensures that back() has an entry to return.
    ASSERT_EQ(moves.size(), focusMoves + 1);
    EXPECT_EQ(moves.back()["reason"], "programmatic");
    EXPECT_EQ(moves.back()["focus"], "view");

    PostMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(road.program->waitExit(20000), 0u);
    EXPECT_EQ(faults(road.journal()), noLog);
}

struct Failure {
    const char* scenario;
    const char* logLine;
};

// Failures the runtime reports after creation has started end the process with status 1,
// and nothing of the program runs after the log line.
TEST(Window, FailuresReportedByTheRuntimeAreFatal) {
    // The first two scenarios carry the error code that must come back in the log line; the
    // settings ones only name the step that fails, and 80004005 is expected for each.
    const Failure failures[] = {
        {"environment=80004005", "Creating environment failed with 80004005"},
        {"controller=80070005", "Creating controller failed with 80070005"},
        {"settings=get", "Reading the view settings failed with 80004005"},
        {"settings=contextmenus", "Setting the default context menus failed with 80004005"},
        {"settings=devtools", "Setting the developer tools failed with 80004005"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.scenario);
        // Each round uses the same folder name, so the checks for absent entries and opens depend
        // on startRoad beginning with a fresh folder.
        Road road = startRoad(L"fatal", failure.scenario);
        EXPECT_EQ(road.program->waitExit(30000), 1u);
        std::vector<Entry> journal = road.journal();
        EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{failure.logLine});
        EXPECT_EQ(faults(journal), noLog);
        EXPECT_EQ(position(journal, "WebView.Navigate"), -1);
        EXPECT_EQ(position(journal, "ProcessExit"), -1) << "the program's exit handlers must not run";
        EXPECT_TRUE(readLines(road.folder + L"\\opens.txt").empty());
    }
}

// Here a failing create leads to the notice, two opened pages and exit status 0, unlike the later
// failures above, which end with status 1. The message box holds the program up, so it must be
// read and dismissed before waiting for the exit.
TEST(Window, ImmediateCreateFailureTakesTheNoticeRoad) {
    Road road = startRoad(L"refused", "create=8007139f");
    HWND box = waitForWindow(L"#32770", L"Mirvane", road.program->id(), 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), wide(std::string(missingRuntimeText)));
    dismissBox(box);
    EXPECT_EQ(road.program->waitExit(20000), 0u);
    EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{"Result: 8007139f"});
    // Addresses are logged by separate recorder processes that may outlast the program, hence the
    // expected count and the time limit instead of a plain read.
    EXPECT_EQ(recordedOpens(road.folder + L"\\opens.txt", 2, 10000),
              (std::vector<std::string>{std::string(runtimeDownloadAddress), std::string(appAddress)}));
    EXPECT_EQ(faults(road.journal()), noLog);
}

// The user closes the window while the view is still being created: the program just ends.
TEST(Window, ClosedDuringCreationEndsQuietly) {
    for (const char* moment : {"close=environment", "close=controller"}) {
        SCOPED_TRACE(moment);
        Road road = startRoad(L"closed", moment);
        EXPECT_EQ(road.program->waitExit(30000), 0u);
        std::vector<Entry> journal = road.journal();
        SCOPED_TRACE(dump(journal));
        // Shows that the close really was triggered; without it the checks for absent entries
        // below would prove little.
        EXPECT_GE(position(journal, "CloseHost"), 0);
        EXPECT_EQ(road.program->logMessages(), noLog);
        EXPECT_EQ(faults(journal), noLog);
        EXPECT_EQ(position(journal, "WebView.Navigate"), -1);
        EXPECT_TRUE(readLines(road.folder + L"\\opens.txt").empty()) << "no notice, no pages";
    }
}

TEST(Window, PageMessagesAreEchoedAndWellFormedRequestsAnswered) {
    RoadOptions options;
    // Six messages, three answers and three log lines. Id 7 is the ordinary request, the
    // upper-case names with id -3 are accepted as well, and null counts as a request with id 0.
    // The text that is not JSON, the object sent as a non-string and the id given as text are
    // malformed.
    options.pageMessages = {
        R"(s:{"id":7,"method":"anything","params":[1,"two",{"three":[3]}]})",
        "s:not json",
        R"(j:{"id":8,"method":"object, not text"})",
        R"(s:{"ID":-3,"Method":"upper"})",
        "s:null",
        R"(s:{"id":"9"})",
    };
    Road road = startRoad(L"bridge", "close=messages", options);
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);

    // Each message is echoed with its own text (a non-string one comes back empty), in order.
    const std::vector<std::string> echoes = {R"({"id":7,"method":"anything","params":[1,"two",{"three":[3]}]})",
                                             "not json",
                                             "",
                                             R"({"ID":-3,"Method":"upper"})",
                                             "null",
                                             R"({"id":"9"})"};
    std::vector<std::string> echoed;
    for (const Entry& entry : entries(journal, "WebView.PostWebMessageAsString")) echoed.push_back(entry["message"]);
    EXPECT_EQ(echoed, echoes);

    // Replies for the well-formed requests only, in arrival order, each after its echo.
    std::vector<std::string> replies;
    for (const Entry& entry : entries(journal, "WebView.ExecuteScript")) replies.push_back(entry["script"]);
    EXPECT_EQ(replies,
              (std::vector<std::string>{replyScript(7, "null"), replyScript(-3, "null"), replyScript(0, "null")}));
    // A missing echo would have position -1 and pass this test, but the comparison of all echoes
    // above has already caught that; a missing reply fails here.
    EXPECT_LT(position(journal, "WebView.PostWebMessageAsString", "message", echoes[0]),
              position(journal, "WebView.ExecuteScript", "script", replyScript(7, "null")));
    EXPECT_LT(position(journal, "WebView.PostWebMessageAsString", "message", echoes[4]),
              position(journal, "WebView.ExecuteScript", "script", replyScript(0, "null")));

    std::vector<std::string> log = road.program->logMessages();
    ASSERT_EQ(log.size(), 3u) << "one line per malformed message";
    // rfind with start position 0 can only match at the beginning, so this checks the prefix and
    // leaves the rest of the line free.
    for (const std::string& line : log) EXPECT_EQ(line.rfind("invalid RPC message: ", 0), 0u) << line;
}

TEST(Window, PermissionRequestsAreLeftToTheRuntime) {
    Road road = startRoad(L"permissions", "permissions=camera,geolocation,notifications,13;close=messages");
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    EXPECT_EQ(faults(journal), noLog);
    std::vector<Entry> decided = entries(journal, "PermissionDecided");
    // One decision for each of the four kinds in the scenario, the bare number 13 included. The
    // state must still be "default", so the program may neither allow nor deny a request.
    ASSERT_EQ(decided.size(), 4u);
    for (const Entry& entry : decided) EXPECT_EQ(entry["state"], "default") << entry.line;
}

}  // namespace
