// The window survives the runtime's processes failing: the real Mirvane.exe against the
// runtime double, which raises the failures a scenario asks for once the page has loaded.
#include "browserwindow/bridge.h"
#include "launcher/constants.h"
#include "road.h"

#include <gtest/gtest.h>

namespace {

// Stands for "nothing", both for the double's faults and for the program's log.
const std::vector<std::string> noLog;
const std::string rebuilding = "The browser process exited; rebuilding the view";
// This entry point has no dot in its name, so programCall has to test for it separately.
const char* const environmentCreated = "CreateCoreWebView2EnvironmentWithOptions";

// A call the program made (an entry point or a method), as opposed to what the double did.
bool programCall(const Entry& entry) {
    // Methods are written with a dot, such as WebView.Navigate. The double's own lines, such as
    // ProcessFailed and PageLoaded, have none and so do not count, and neither does a fault.
    return !entry.fault && (entry.call.find('.') != std::string::npos || entry.call == environmentCreated);
}

// The program's calls from entry `from` up to and including its first Navigate after it.
std::vector<std::string> callsUpToNavigate(const std::vector<Entry>& journal, long from) {
    std::vector<std::string> calls;
    // Entry `from` itself is included, so a list taken from an environment creation starts with
    // that call. Lines of the double in between are skipped, and without a Navigate the list runs
    // to the end of the journal.
    for (std::size_t i = static_cast<std::size_t>(from); i < journal.size(); ++i) {
        if (!programCall(journal[i])) continue;
        calls.push_back(journal[i].call);
        if (journal[i].call == "WebView.Navigate") break;
    }
    return calls;
}

// Gives indexes rather than entries, so that tests can compare the order of events and use a
// position as the start for callsInAnswer or callsUpToNavigate.
std::vector<long> positions(const std::vector<Entry>& journal, const std::string& call) {
    std::vector<long> found;
    for (std::size_t i = 0; i < journal.size(); ++i)
        if (!journal[i].fault && journal[i].call == call) found.push_back(static_cast<long>(i));
    return found;
}

// The program's calls between entry `from` and the double's next own line.
std::vector<std::string> callsInAnswer(const std::vector<Entry>& journal, long from) {
    std::vector<std::string> calls;
    // Starts after the event's own line and stops at the first line that is not a program call.
    // For ProcessFailed, get_ProcessFailedKind, WebView.Reload, PageLoaded it returns the two
    // calls in the middle.
    for (std::size_t i = static_cast<std::size_t>(from) + 1; i < journal.size() && programCall(journal[i]); ++i)
        calls.push_back(journal[i].call);
    return calls;
}

TEST(ProcessFailed, BrowserExitRebuildsTheViewInTheSameWindowAndLoadsTheApp) {
    RoadOptions options;
    options.pageMessages = {R"(s:{"id":5,"method":"hello"})"};
    Road road = startRoad(L"rebuild", "processfailed=browser_process_exited;close=messages", options);
    // The journal is read only after the exit, when nothing more can be added to it.
    EXPECT_EQ(road.program->waitExit(30000), 0u) << "the user closes the rebuilt window";
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);
    EXPECT_EQ(road.program->logMessages(), std::vector<std::string>{rebuilding});

    std::vector<long> created = positions(journal, environmentCreated);
    std::vector<long> failed = positions(journal, "ProcessFailed");
    // These counts have to hold before the entries are indexed below.
    ASSERT_EQ(created.size(), 2u);
    ASSERT_EQ(failed.size(), 1u);
    const Entry& first = journal[static_cast<std::size_t>(created[0])];
    const Entry& again = journal[static_cast<std::size_t>(created[1])];
    // The second environment is requested only after the failure was raised, not in advance.
    EXPECT_GT(created[1], failed[0]);
    EXPECT_EQ(again["userDataFolder"], first["userDataFolder"]);
    EXPECT_EQ(again["module"], first["module"]) << "through the same loader";
    EXPECT_EQ(again["options"], "null");

    // The program lets go of the dead view, and calls nothing else on it.
    EXPECT_EQ(callsInAnswer(journal, failed[0]),
              (std::vector<std::string>{"ProcessFailedArgs.get_ProcessFailedKind", "Settings.Release",
                                        "WebView.Release", "Controller.Release", "Environment.Release",
                                        environmentCreated}));
    for (const Entry& entry : journal) EXPECT_FALSE(entry.has("process")) << entry.line;

    // The new view is made and set up exactly as the first one was, then loads the app.
    std::vector<std::string> startup = callsUpToNavigate(journal, created[0]);
    EXPECT_EQ(callsUpToNavigate(journal, created[1]), startup);
    // Two lists that both lacked this call would still be equal. Without the handler the rebuilt
    // view could not report its own browser's exit.
    EXPECT_NE(std::find(startup.begin(), startup.end(), "WebView.add_ProcessFailed"), startup.end());
    std::vector<Entry> parents = entries(journal, "Environment.CreateCoreWebView2Controller");
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[1]["parent"], parents[0]["parent"]) << "in the same window";
    std::vector<Entry> scripts = entries(journal, "WebView.AddScriptToExecuteOnDocumentCreated");
    ASSERT_EQ(scripts.size(), 2u);
    // The lists compared above hold only the names of the calls, so from here on the arguments
    // given to the new view are checked one by one.
    EXPECT_EQ(scripts[1]["script"], std::string(startupScript));
    std::vector<Entry> bounds = entries(journal, "Controller.put_Bounds");
    // The entry carries the host's client area beside the bounds, so the check holds for whatever
    // size the window has. The last entry belongs to the rebuilt view.
    EXPECT_EQ(bounds.back()["bounds"], bounds.back()["hostClient"]);
    EXPECT_EQ(entries(journal, "Settings.put_AreDefaultContextMenusEnabled").back()["value"], "0");
    EXPECT_EQ(entries(journal, "Settings.put_AreDevToolsEnabled").back()["value"], "0");
    std::vector<Entry> focus = entries(journal, "Controller.MoveFocus");
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[1]["focus"], "view") << "the page had the keyboard; the new page gets it back";
    std::vector<Entry> navigations = entries(journal, "WebView.Navigate");
    ASSERT_EQ(navigations.size(), 2u);
    EXPECT_EQ(navigations[1]["uri"], std::string(appAddress));

    // The bridge answers the new page as it answered the first.
    std::vector<Entry> replies = entries(journal, "WebView.ExecuteScript");
    // Both pages post the same message with id 5, so the journal holds one reply from before the
    // exit and one from after it.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1]["script"], replyScript(5, "null"));
    // Looks the second reply up again by its `t` value to get its index, and requires it to come
    // after the second environment was requested.
    EXPECT_GT(position(journal, "WebView.ExecuteScript", "t", replies[1]["t"]), created[1]);
}

// Exits 1 to 3 are each followed by a rebuild, which with the first start makes 4 environments and
// 4 navigations. Exit 4 ends the program with status 1. The scenario has no close step because the
// program has to end by itself, and the 30-second wait keeps all four exits within one minute.
TEST(ProcessFailed, AFourthBrowserExitWithinAMinuteIsFatal) {
    Road road = startRoad(L"rebuildlimit", "processfailed=browser_process_exited,browser_process_exited,"
                                           "browser_process_exited,browser_process_exited");
    EXPECT_EQ(road.program->waitExit(30000), 1u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);
    EXPECT_EQ(
        road.program->logMessages(),
        (std::vector<std::string>{rebuilding, rebuilding, rebuilding,
                                  "The browser process exited again after 3 rebuilds within a minute; giving up"}));
    EXPECT_EQ(positions(journal, environmentCreated).size(), 4u);
    EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 4u);
    std::vector<long> failed = positions(journal, "ProcessFailed");
    ASSERT_EQ(failed.size(), 4u);
    // On the last exit the program reads the kind and then makes no further call, not even to
    // release the view.
    EXPECT_EQ(callsInAnswer(journal, failed[3]), std::vector<std::string>{"ProcessFailedArgs.get_ProcessFailedKind"});
    // position gives -1 when the journal has no such entry.
    EXPECT_EQ(position(journal, "ProcessExit"), -1) << "the program's exit handlers must not run";
}

// A step at which the rebuild fails, as the scenario spells it, and the exact line the program
// must log for it, code included.
struct RebuildFailure {
    const char* scenario;
    const char* logLine;
};

// A rebuild that cannot be made ends the program as a failed start-up does.
TEST(ProcessFailed, ARebuildThatFailsIsFatal) {
    // Each scenario gives one result per attempt: 0 lets the first start succeed and the code
    // after it hits the rebuild. The three rows fail the creating call, the environment it should
    // deliver and the controller, in the order a start goes through them.
    const RebuildFailure failures[] = {
        {"create=0,80070002", "Creating environment failed with 80070002"},
        {"environment=0,80004005", "Creating environment failed with 80004005"},
        {"controller=0,80070005", "Creating controller failed with 80070005"},
    };
    for (const RebuildFailure& failure : failures) {
        SCOPED_TRACE(failure.scenario);
        Road road = startRoad(L"rebuildfails", std::string("processfailed=browser_process_exited;") + failure.scenario);
        EXPECT_EQ(road.program->waitExit(30000), 1u);
        std::vector<Entry> journal = road.journal();
        EXPECT_EQ(faults(journal), noLog) << dump(journal);
        EXPECT_EQ(road.program->logMessages(), (std::vector<std::string>{rebuilding, failure.logLine}));
        // The failed attempt counts too, since the journal records the call whatever its result;
        // the single Navigate below belongs to the first start.
        EXPECT_EQ(positions(journal, environmentCreated).size(), 2u);
        EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 1u);
        EXPECT_EQ(position(journal, "ProcessExit"), -1);
    }
}

// Failures 1 to 3 each cause a reload, and the 4th is only logged. Unlike a fourth browser exit
// this does not end the program, so the scenario closes the window and the status is 0.
TEST(ProcessFailed, RenderExitReloadsThePageAtMostThreeTimesAMinute) {
    Road road = startRoad(L"reload", "processfailed=render_process_exited,render_process_exited,"
                                     "render_process_exited,render_process_exited;close=messages");
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);
    const std::string reloading = "The page's render process exited; reloading the page";
    EXPECT_EQ(road.program->logMessages(),
              (std::vector<std::string>{
                  reloading, reloading, reloading,
                  "The page's render process exited again; not reloading it more than 3 times a minute"}));
    std::vector<long> failed = positions(journal, "ProcessFailed");
    ASSERT_EQ(failed.size(), 4u);
    const std::vector<std::string> reload = {"ProcessFailedArgs.get_ProcessFailedKind", "WebView.Reload"};
    // The program reads the kind and reloads at once, before the double writes its next line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(callsInAnswer(journal, failed[i]), reload) << "failure " << i + 1;
    EXPECT_EQ(callsInAnswer(journal, failed[3]), std::vector<std::string>{"ProcessFailedArgs.get_ProcessFailedKind"});
    // One load from the first navigation plus three reloads. A reload is not a Navigate and needs
    // no new environment, so both counts below stay at 1.
    EXPECT_EQ(entries(journal, "PageLoaded").size(), 4u);
    EXPECT_EQ(positions(journal, environmentCreated).size(), 1u);
    EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 1u);
}

// A failure kind as the scenario writes it, by name or as a bare number, with the line it must
// log.
struct LoggedFailure {
    const char* kind;
    const char* logLine;
};

TEST(ProcessFailed, EveryOtherKindIsOnlyLogged) {
    const LoggedFailure failures[] = {
        {"render_process_unresponsive", "The page's render process is not responding"},
        {"frame_render_process_exited", "A frame's render process exited"},
        {"utility_process_exited", "A utility process exited"},
        {"sandbox_helper_process_exited", "The sandbox helper process exited"},
        {"gpu_process_exited", "The GPU process exited"},
        {"ppapi_plugin_process_exited", "A plug-in process exited"},
        {"ppapi_broker_process_exited", "The plug-in broker process exited"},
        {"unknown_process_exited", "A browser process exited"},
        {"42", "A browser process failed (kind 42)"},
    };
    // All nine kinds go into a single run, joined by commas, and the expected log is built in the
    // same order. The comparison therefore shows that each failure logs exactly one line and that
    // none stops the later ones from being handled.
    std::string kinds;
    std::vector<std::string> log;
    for (const LoggedFailure& failure : failures) {
        kinds += (kinds.empty() ? "" : ",") + std::string(failure.kind);
        log.push_back(failure.logLine);
    }
    Road road = startRoad(L"logonly", "processfailed=" + kinds + ";close=messages");
    EXPECT_EQ(road.program->waitExit(30000), 0u);
    std::vector<Entry> journal = road.journal();
    SCOPED_TRACE(dump(journal));
    EXPECT_EQ(faults(journal), noLog);
    EXPECT_EQ(road.program->logMessages(), log);
    std::vector<long> failed = positions(journal, "ProcessFailed");
    ASSERT_EQ(failed.size(), std::size(failures));
    // Reading the kind is the only call allowed in each answer; the counts below also rule out a
    // rebuild, a new navigation or a reload made at some later point.
    for (long at : failed)
        EXPECT_EQ(callsInAnswer(journal, at), std::vector<std::string>{"ProcessFailedArgs.get_ProcessFailedKind"})
            << journal[static_cast<std::size_t>(at)].line;
    EXPECT_EQ(positions(journal, environmentCreated).size(), 1u);
    EXPECT_EQ(entries(journal, "WebView.Navigate").size(), 1u);
    EXPECT_EQ(entries(journal, "WebView.Reload").size(), 0u);
}

}  // namespace
