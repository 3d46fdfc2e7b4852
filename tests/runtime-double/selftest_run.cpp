// Checks what the runtime double does over a run (selftest.h): results per environment,
// process failures one after another, and what a test may ask of it meanwhile.
#include "selftest.h"
#include "testrequests.h"

#include <thread>

namespace {

using namespace selftest;

// The window is message-only, hence the HWND_MESSAGE parent. Posting returns before the request is
// handled, so the caller must pump messages to see its effect.
void askDouble(TestRequest request) {
    PostMessageW(FindWindowExW(HWND_MESSAGE, nullptr, doubleWindowClass, nullptr), testRequestMessage, request, 0);
}

// The kinds a host saw, and what it does on each.
struct FailureHandler {
    // Plain integers, so that a kind without an enumerator, such as 42, compares like the others.
    std::vector<int> kinds;
    std::vector<ICoreWebView2*> senders;
    std::function<void(ICoreWebView2* sender, int kind)> react = [](ICoreWebView2*, int) {};
    // The lambda holds this object's address: the object must stay where it is and outlive the
    // events it is registered for.
    ICoreWebView2ProcessFailedEventHandler* handler = makeHandler<ICoreWebView2ProcessFailedEventHandler>(
        [this](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
            args->get_ProcessFailedKind(&kind);
            // Recorded before react runs, so a reaction that pumps messages or fails still leaves
            // the event in the lists.
            kinds.push_back(kind);
            senders.push_back(sender);
            react(sender, kind);
            return S_OK;
        });
    // Drops only this object's own reference; a view still registered keeps the handler alive
    // through its own.
    ~FailureHandler() { handler->Release(); }
};

TEST_F(DoubleTest, ResultListsGiveOneResultPerEnvironmentTheLastOneStays) {
    // Each list is used up from the left and its last value repeats. Calls one and two return 0,
    // the third 80070002, and so does the fourth. Of the two environments that get started, the
    // first succeeds and the second completes with 80004005, which is E_FAIL.
    scenario(L"create=0,0,80070002;environment=00000000,80004005");
    bringUp(view);
    View second;
    // The call itself succeeds; the failure arrives later through the handler.
    ASSERT_EQ(requestView(second), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return second.environmentDone; }));
    EXPECT_EQ(second.environmentResult, E_FAIL);
    View third, fourth;
    EXPECT_EQ(requestView(third), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(requestView(fourth), static_cast<HRESULT>(0x80070002));
    // Time for a stray completion to arrive while the local views still exist.
    pumpFor(50);
    EXPECT_TRUE(faults(journal()).empty()) << dump(journal());
}

TEST_F(DoubleTest, BrowserProcessExitLeavesADeadViewBehind) {
    scenario(L"processfailed=browser_process_exited");
    bringUp(view);
    // Fetched while the browser process is alive, to show later that an interface already held is
    // refused too.
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(view.core->get_Settings(&settings), S_OK);
    FailureHandler failures;
    // Starts as S_OK, so the later check passes only if the handler ran and its call was refused.
    HRESULT navigateInHandler = S_OK;
    failures.react = [&](ICoreWebView2* sender, int) { navigateInHandler = sender->Navigate(L"https://again.test/"); };
    EventRegistrationToken token;
    ASSERT_EQ(view.core->add_ProcessFailed(failures.handler, &token), S_OK);
    ASSERT_EQ(view.core->Navigate(L"https://app.example.test/"), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return !failures.kinds.empty(); })) << dump(journal());
    // Gives a wrongly repeated event time to arrive before the lists are compared.
    pumpFor(50);

    EXPECT_EQ(failures.kinds, std::vector<int>{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED});
    EXPECT_EQ(failures.senders, std::vector<ICoreWebView2*>{view.core});
    EXPECT_EQ(FindWindowExW(window, nullptr, L"MirvaneDoubleView", nullptr), nullptr) << "the view's window went too";
    // The HRESULT form of Win32 error 5023 (0x139F), ERROR_INVALID_STATE.
    constexpr HRESULT invalidState = static_cast<HRESULT>(0x8007139F);
    EXPECT_EQ(navigateInHandler, invalidState);
    EXPECT_EQ(view.core->ExecuteScript(L"1", nullptr), invalidState);
    EXPECT_EQ(view.controller->put_Bounds(RECT{0, 0, 10, 10}), invalidState);
    EXPECT_EQ(view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), invalidState);
    EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), invalidState);
    EXPECT_EQ(view.environment->CreateCoreWebView2Controller(window, nullptr), invalidState);
    // IUnknown still works: the host lets go of what it held.
    EXPECT_EQ(settings->Release(), 0u);
    // A count of zero proves that the host held the last reference. The pointers in view keep
    // their old values and must not be used after this.
    EXPECT_EQ(view.core->Release(), 0u);
    EXPECT_EQ(view.controller->Release(), 0u);
    EXPECT_EQ(view.environment->Release(), 0u);
    // AddRef is called to read the count: one reference held by failures plus this one makes 2,
    // and a handler still registered would make it 3. The Release below undoes it.
    EXPECT_EQ(failures.handler->AddRef(), 2u) << "the dead view must let go of the host's handlers";
    failures.handler->Release();

    auto entries = journal();
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
    auto raised = find(entries, "ProcessFailed");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0]["kind"], "browser_process_exited");
    EXPECT_EQ(raised[0]["handlers"], "1");
    // A lower sequence number is earlier: the view's window was gone before the host heard of the
    // failure.
    EXPECT_LT(find(entries, "ViewWindowDestroyed").at(0).seq, raised[0].seq);
    auto refused = find(entries, "WebView.ExecuteScript");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["process"], "exited");
    EXPECT_EQ(refused[0]["hr"], "8007139f");

    // A new environment is a new browser process; the list is used up, so its page stays.
    View rebuilt;
    bringUp(rebuilt);
    EXPECT_EQ(rebuilt.core->Navigate(L"https://app.example.test/"), S_OK);
    // One load from before the exit and one from the rebuilt view.
    ASSERT_TRUE(pumpUntil([&] { return find(journal(), "PageLoaded").size() == 2; }));
    pumpFor(100);
    // Still the single event from the first view, so the new environment did not start the list
    // again.
    EXPECT_EQ(find(journal(), "ProcessFailed").size(), 1u);
    EXPECT_TRUE(faults(journal()).empty()) << dump(journal());
}

TEST_F(DoubleTest, OtherFailuresLeaveTheViewWorkingAndComeOneAfterAnother) {
    scenario(L"processfailed=render_process_unresponsive,gpu_process_exited,42");
    bringUp(view);
    FailureHandler failures;
    EventRegistrationToken token;
    view.core->add_ProcessFailed(failures.handler, &token);
    view.core->Navigate(L"https://app.example.test/");
    // One navigation is enough for all three: these kinds need no reload between them.
    ASSERT_TRUE(pumpUntil([&] { return failures.kinds.size() == 3; })) << dump(journal());
    // The first two names map to the enumerators 2 and 6; the bare number 42 passes through
    // unchanged.
    EXPECT_EQ(failures.kinds, (std::vector<int>{2, 6, 42}));
    // Unlike after a browser process exit, the view still accepts calls and keeps its window.
    EXPECT_EQ(view.core->ExecuteScript(L"1", nullptr), S_OK);
    EXPECT_NE(FindWindowExW(window, nullptr, L"MirvaneDoubleView", nullptr), nullptr);
    auto raised = find(journal(), "ProcessFailed");
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[2]["kind"], "42");
    EXPECT_TRUE(faults(journal()).empty()) << dump(journal());
}

TEST_F(DoubleTest, ARenderFailureReloadedComesBackWithTheNextAfterThePageLoaded) {
    scenario(L"processfailed=render_process_exited,render_process_exited");
    bringUp(view);
    FailureHandler failures;
    // Each reload brings a new page load, which is what lets the next listed failure come.
    failures.react = [](ICoreWebView2* sender, int) { sender->Reload(); };
    EventRegistrationToken token;
    view.core->add_ProcessFailed(failures.handler, &token);
    view.core->Navigate(L"https://app.example.test/");
    // Load, failure, reload, load, failure, reload, load: two failures make three loads, and the
    // third load finds the list used up.
    ASSERT_TRUE(pumpUntil([&] { return find(journal(), "PageLoaded").size() == 3; })) << dump(journal());
    pumpFor(100);
    auto entries = journal();
    EXPECT_EQ(failures.kinds, (std::vector<int>{1, 1}));
    auto loaded = find(entries, "PageLoaded");
    auto raised = find(entries, "ProcessFailed");
    ASSERT_EQ(raised.size(), 2u);
    // The sequence numbers must alternate: each failure falls after the load it follows and before
    // the load its reload causes.
    EXPECT_LT(loaded[0].seq, raised[0].seq);
    EXPECT_LT(raised[0].seq, loaded[1].seq);
    EXPECT_LT(loaded[1].seq, raised[1].seq);
    EXPECT_LT(raised[1].seq, loaded[2].seq);
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
}

TEST_F(DoubleTest, ManualDeliverySendsEachMessageWhenATestAsks) {
    // Each line is one message; the s: prefix marks a string and is not part of what the page
    // sends, so the host receives "one" and "two".
    std::wstring messages = writeFile(L"messages.txt", "s:one\ns:two\n");
    scenario(L"messages=" + messages + L";delivery=manual");
    bringUp(view);
    std::vector<std::wstring> received;
    auto onMessage = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR text = nullptr;
            args->TryGetWebMessageAsString(&text);
            received.push_back(text);
            // The caller owns the returned string; push_back has already copied it.
            CoTaskMemFree(text);
            return S_OK;
        });
    EventRegistrationToken token;
    view.core->add_WebMessageReceived(onMessage, &token);
    // The view holds its own reference from the registration, so the local one can go at once.
    onMessage->Release();
    view.core->Navigate(L"https://app.example.test/");
    ASSERT_TRUE(pumpUntil([&] { return !find(journal(), "PageLoaded").empty(); }));
    // Long enough for a message sent without a request to show up.
    pumpFor(200);
    EXPECT_TRUE(received.empty()) << "nothing before the test asks";
    askDouble(deliverNextMessage);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    // Shows that one request delivers one message and leaves the second waiting.
    pumpFor(100);
    EXPECT_EQ(received.size(), 1u);
    askDouble(deliverNextMessage);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_TRUE(faults(journal()).empty()) << dump(journal());

    askDouble(deliverNextMessage);
    // The result is not checked here: on a timeout the size check below reports the lack of a
    // fault.
    pumpUntil([&] { return !faults(journal()).empty(); });
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["reason"], "no page message is waiting to be sent");
}

TEST_F(DoubleTest, AMessageBoxOnRequestIsModalOnTheUiThread) {
    bringUp(view);
    // The box runs its own modal loop on the UI thread, inside the pumping below, so another
    // thread has to press OK. It tries 250 times, 20 ms apart, about the 5000 ms that pumpUntil
    // allows.
    std::thread dismisser([] {
        for (int tries = 0; tries < 250; ++tries) {
            // #32770 is the system's dialog class, which message boxes use; the title picks out
            // this one.
            HWND box = FindWindowW(L"#32770", L"Runtime double");
            if (box && IsWindowVisible(box)) {
                SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
                return;
            }
            Sleep(20);
        }
    });
    askDouble(openMessageBox);
    // Two entries mean the box has both opened and closed.
    bool closed = pumpUntil([&] { return find(journal(), "MessageBox").size() == 2; });
    // Must come before the assertion: a fatal failure returns from the test, and destroying a
    // thread that is still joinable ends the process.
    dismisser.join();
    ASSERT_TRUE(closed) << dump(journal());
    auto boxes = find(journal(), "MessageBox");
    EXPECT_EQ(boxes[0]["at"], "open");
    EXPECT_EQ(boxes[0]["owner"], find(journal(), "HostWindow").at(0)["window"]);
    EXPECT_EQ(boxes[1]["at"], "closed");
    // IDOK shows that the box was closed by its button.
    EXPECT_EQ(boxes[1]["result"], std::to_string(IDOK));
    EXPECT_EQ(boxes[1].thread, "ui");
}

}  // namespace
