// Replies reach the page while a loop that is not the program's own pumps the UI thread's
// messages: the system's move loop, a modal message box. The page's requests arrive one just
// before the loop starts and two while it runs, and nothing else comes after them.
#include "browserwindow/bridge.h"
#include "road.h"
#include "testrequests.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> noLog;

// The runtime double's message-only window in the program's process.
HWND doubleWindow(DWORD processId) {
    for (HWND window = nullptr;
         (window = FindWindowExW(HWND_MESSAGE, window, doubleWindowClass, nullptr)) != nullptr;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) return window;
    }
    return nullptr;
}

bool inMoveLoop(HWND host) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(host, nullptr), &info);
    return (info.flags & GUI_INMOVESIZE) != 0;
}

HWND doubleBox(HWND host) {
    DWORD processId = 0;
    GetWindowThreadProcessId(host, &processId);
    return waitForWindow(L"#32770", L"Runtime double", processId, 0);
}

struct NestedLoop {
    const wchar_t* name;
    void (*enter)(HWND host, HWND runtime);
    bool (*running)(HWND host);
    void (*leave)(HWND host);
};

const NestedLoop loops[] = {
    // The keyboard move of the window menu's "Move", which Return ends.
    {L"moveloop", [](HWND host, HWND) { PostMessageW(host, WM_SYSCOMMAND, SC_MOVE, 0); }, inMoveLoop,
     [](HWND host) { PostMessageW(host, WM_KEYDOWN, VK_RETURN, 0); }},
    {L"messagebox", [](HWND, HWND runtime) { PostMessageW(runtime, testRequestMessage, openMessageBox, 0); },
     [](HWND host) { return doubleBox(host) != nullptr; }, [](HWND host) { dismissBox(doubleBox(host)); }},
};

bool waitUntil(const std::function<bool()>& done, DWORD milliseconds) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(20);
    }
    return true;
}

TEST(NestedLoops, RepliesArriveWhileTheLoopRuns) {
    for (const NestedLoop& loop : loops) {
        SCOPED_TRACE(utf8(loop.name));
        RoadOptions options;
        options.pageMessages = {R"(s:{"id":1,"method":"a"})", R"(s:{"id":2,"method":"b"})",
                                R"(s:{"id":3,"method":"c"})"};
        Road road = startRoad(loop.name, "delivery=manual", options);
        ASSERT_TRUE(road.waitFor("PageLoaded"));
        HWND host = road.hostWindow();
        HWND runtime = doubleWindow(road.program->id());
        ASSERT_NE(host, nullptr);
        ASSERT_NE(runtime, nullptr);
        auto replies = [&] { return entries(road.journal(), "WebView.ExecuteScript").size(); };

        // The first request's wake-up is queued behind the start of the loop.
        PostMessageW(runtime, testRequestMessage, deliverNextMessage, 0);
        loop.enter(host, runtime);
        ASSERT_TRUE(waitUntil([&] { return loop.running(host); }, 10000));
        PostMessageW(runtime, testRequestMessage, deliverNextMessage, 0);
        PostMessageW(runtime, testRequestMessage, deliverNextMessage, 0);

        EXPECT_TRUE(waitUntil([&] { return replies() == 3; }, 5000)) << replies() << " replies";
        EXPECT_TRUE(loop.running(host)) << "the replies came while the loop was still running";
        loop.leave(host);
        EXPECT_TRUE(waitUntil([&] { return !loop.running(host); }, 10000));

        PostMessageW(host, WM_CLOSE, 0, 0);
        EXPECT_EQ(road.program->waitExit(20000), 0u);
        std::vector<Entry> journal = road.journal();
        SCOPED_TRACE(dump(journal));
        EXPECT_EQ(faults(journal), noLog);
        EXPECT_EQ(road.program->logMessages(), noLog);
        std::vector<std::string> scripts;
        for (const Entry& entry : entries(journal, "WebView.ExecuteScript")) scripts.push_back(entry["script"]);
        EXPECT_EQ(scripts,
                  (std::vector<std::string>{replyScript(1, "null"), replyScript(2, "null"), replyScript(3, "null")}));
    }
}

}  // namespace
