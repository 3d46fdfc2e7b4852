// Checks the runtime double itself, the way the program will meet it (selftest.h).
#include "selftest.h"
#include "text.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace selftest;

// ---- the program's road -------------------------------------------------------------------

TEST_F(DoubleTest, WholeRoadIsJournaledWithoutFaults) {
    std::wstring messages = writeFile(L"messages.txt", "s:hello\n"
                                                       "s:{\"id\":7,\"method\":\"x\",\"params\":[]}\n"
                                                       "j:{\"a\":1}\n"
                                                       "s:two\\nlines \"quoted\" \\\\ back \\u00e9\n");
    scenario(L"messages=" + messages + L";permissions=camera,geolocation");

    bringUp(view);
    EXPECT_FALSE(view.completedInsideCall) << "a completion ran inside the call that asked for it";
    ASSERT_NE(view.environment, nullptr);

    struct Received {
        HRESULT stringResult;
        std::wstring text;
        bool textIsNull;
        std::wstring json;
    };
    std::vector<Received> received;
    std::vector<int> kinds;
    int replies = 0;
    ICoreWebView2* core = view.core;
    auto onMessage = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Starts as a non-null marker that is never read through, so a null afterwards proves
            // that the call wrote to the pointer even when it failed.
            LPWSTR text = reinterpret_cast<LPWSTR>(1);
            LPWSTR json = nullptr;
            Received got{};
            got.stringResult = args->TryGetWebMessageAsString(&text);
            got.textIsNull = text == nullptr;
            got.text = text ? text : L"";
            args->get_WebMessageAsJson(&json);
            got.json = json ? json : L"";
            received.push_back(got);
            // The echo is posted inside the handler, while the reply below waits for a later turn
            // of the message loop. The order checks near the end of the test rely on this
            // difference.
            sender->PostWebMessageAsString(got.text.c_str());
            // Taken after the push, so the first message gets number 1. The task copies it,
            // because received will have grown by the time later replies run.
            std::size_t number = received.size();
            postTask([core, number, &replies] {
                core->ExecuteScript((L"reply(" + std::to_wstring(number) + L")").c_str(), nullptr);
                ++replies;
            });
            // CoTaskMemFree accepts null, which is what the text is for the message that is not a
            // string.
            CoTaskMemFree(text);
            CoTaskMemFree(json);
            return S_OK;
        });
    auto onPermission = makeHandler<ICoreWebView2PermissionRequestedEventHandler>(
        [&](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            COREWEBVIEW2_PERMISSION_KIND kind;
            args->get_PermissionKind(&kind);
            kinds.push_back(kind);
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
            return S_OK;
        });
    // One variable serves both registrations, so the second overwrites the first token. That is
    // enough here, as no handler is removed.
    EventRegistrationToken token;
    ASSERT_EQ(core->add_WebMessageReceived(onMessage, &token), S_OK);
    ASSERT_EQ(core->add_PermissionRequested(onPermission, &token), S_OK);
    // The registration holds its own reference, so the test gives up the one it got from
    // makeHandler and the handlers live on with the view.
    onMessage->Release();
    onPermission->Release();
    EXPECT_EQ(view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);

    const wchar_t* startup = L"window.external={invoke:s=>window.chrome.webview.postMessage(s)}";
    EXPECT_EQ(core->AddScriptToExecuteOnDocumentCreated(startup, nullptr), S_OK);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(view.controller->put_Bounds(client), S_OK);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(core->get_Settings(&settings), S_OK);
    EXPECT_EQ(settings->put_AreDefaultContextMenusEnabled(FALSE), S_OK);
    EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
    EXPECT_EQ(core->Navigate(L"https://app.example.test/"), S_OK);
    // No messages are pumped between Navigate and this check, so anything received by now would
    // have come from inside the call.
    EXPECT_TRUE(received.empty()) << "the page must load later, not inside Navigate";

    ASSERT_TRUE(pumpUntil([&] { return kinds.size() == 2 && replies == 4; })) << dump(journal());
    // Leaves time for a surplus message or request to show up; without it the exact counts below
    // could pass too early.
    pumpFor(50);

    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].stringResult, S_OK);
    EXPECT_EQ(received[0].text, L"hello");
    EXPECT_EQ(received[0].json, L"\"hello\"");
    // Text that looks like JSON but was posted as a string must arrive unchanged and must not be
    // parsed.
    EXPECT_EQ(received[1].text, L"{\"id\":7,\"method\":\"x\",\"params\":[]}");
    // A value that is not a string has no string form: the call fails, the pointer is set to null,
    // and only the JSON getter delivers the content.
    EXPECT_EQ(received[2].stringResult, E_INVALIDARG);
    EXPECT_TRUE(received[2].textIsNull);
    EXPECT_EQ(received[2].json, L"{\"a\":1}");
    EXPECT_EQ(received[3].text, L"two\nlines \"quoted\" \\ back \u00e9");
    // The JSON form puts quotes around the text and escapes the line feed, the quotes and the
    // backslash again, while the accented letter stays as it is.
    EXPECT_EQ(received[3].json, L"\"two\\nlines \\\"quoted\\\" \\\\ back \u00e9\"");
    EXPECT_EQ(kinds, (std::vector<int>{COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION}));

    auto entries = journal();
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
    for (const Entry& entry : entries) EXPECT_EQ(entry.thread, "ui") << entry.line;
    // Numbers run from 1 without gaps, so a lost, doubled or reordered journal line fails here.
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].seq, static_cast<long>(i + 1));

    auto created = find(entries, "CreateCoreWebView2EnvironmentWithOptions");
    ASSERT_EQ(created.size(), 1u) << dump(entries);
    EXPECT_EQ(created[0]["browserExecutableFolder"], "null");
    EXPECT_EQ(created[0]["userDataFolder"], "C:\\Profiles\\Mirvane");
    EXPECT_EQ(created[0]["options"], "null");
    EXPECT_EQ(created[0]["hr"], "00000000");
    auto environmentCompleted = find(entries, "EnvironmentCompleted");
    ASSERT_EQ(environmentCompleted.size(), 1u);
    EXPECT_GT(environmentCompleted[0].seq, created[0].seq);

    auto hostWindow = find(entries, "HostWindow");
    // The host window is journaled twice, when the controller is requested and when it is ready,
    // so a change the host makes in between can be seen.
    ASSERT_EQ(hostWindow.size(), 2u) << dump(entries);
    EXPECT_EQ(hostWindow[0]["at"], "create");
    EXPECT_EQ(hostWindow[0]["class"], "MirvaneSelfTestHost");
    EXPECT_EQ(hostWindow[0]["title"], "Double self-test");
    // Compared with the window as it is now, which works only because the test neither moves nor
    // restyles it after the journal line was written.
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(hostWindow[0]["rect"], std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                         std::to_string(rect.right) + "," + std::to_string(rect.bottom));
    char style[16];
    snprintf(style, sizeof style, "%08lx", static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)));
    EXPECT_EQ(hostWindow[0]["style"], style);
    EXPECT_EQ(hostWindow[0]["visible"], "1");
    EXPECT_EQ(hostWindow[0]["focus"], "host");
    EXPECT_EQ(hostWindow[0]["icon"], "none");
    EXPECT_EQ(hostWindow[1]["at"], "ready");

    auto bounds = find(entries, "Controller.put_Bounds");
    ASSERT_EQ(bounds.size(), 1u);
    // The test passed the window's client rectangle to put_Bounds, so both fields of the line must
    // agree.
    EXPECT_EQ(bounds[0]["bounds"], bounds[0]["hostClient"]);
    HWND child = FindWindowExW(window, nullptr, L"MirvaneDoubleView", nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT childRect;
    GetClientRect(child, &childRect);
    // A client rectangle starts at 0,0, so right and bottom are the width and height, and
    // comparing them shows that the child fills the host.
    EXPECT_EQ(childRect.right, client.right);
    EXPECT_EQ(childRect.bottom, client.bottom);

    auto focus = find(entries, "Controller.MoveFocus");
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0]["reason"], "programmatic");
    EXPECT_EQ(focus[0]["focus"], "view");
    // Checks the real keyboard focus of this thread as well as what the journal claims.
    EXPECT_EQ(GetFocus(), child);

    auto contextMenus = find(entries, "Settings.put_AreDefaultContextMenusEnabled");
    ASSERT_EQ(contextMenus.size(), 1u);
    EXPECT_EQ(contextMenus[0]["value"], "0");
    EXPECT_EQ(contextMenus[0]["hr"], "00000000");
    auto devTools = find(entries, "Settings.put_AreDevToolsEnabled");
    ASSERT_EQ(devTools.size(), 1u);
    EXPECT_EQ(devTools[0]["value"], "0");

    auto scripts = find(entries, "WebView.AddScriptToExecuteOnDocumentCreated");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["script"], utf8(startup));
    EXPECT_EQ(scripts[0]["handler"], "null");
    auto navigate = find(entries, "WebView.Navigate");
    ASSERT_EQ(navigate.size(), 1u);
    EXPECT_EQ(navigate[0]["uri"], "https://app.example.test/");
    auto loaded = find(entries, "PageLoaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]["startupScripts"], "1");

    auto delivered = find(entries, "WebMessageReceived");
    auto echoes = find(entries, "WebView.PostWebMessageAsString");
    auto replyScripts = find(entries, "WebView.ExecuteScript");
    ASSERT_EQ(delivered.size(), 4u);
    ASSERT_EQ(echoes.size(), 4u);
    ASSERT_EQ(replyScripts.size(), 4u);
    // The third message is the JSON one. Its line is marked as not a string and carries the JSON
    // text.
    EXPECT_EQ(delivered[2]["string"], "0");
    EXPECT_EQ(delivered[2]["message"], "{\"a\":1}");
    EXPECT_EQ(echoes[0]["message"], "hello");
    // The handler had no text for the JSON message and echoed an empty string, which must appear
    // as an empty message and not as null.
    EXPECT_EQ(echoes[2]["message"], "");
    // Reading the field undoes the journal's escapes, so the line feed is real again and the
    // accented letter is two UTF-8 bytes.
    EXPECT_EQ(echoes[3]["message"], "two\nlines \"quoted\" \\ back \xc3\xa9");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(delivered[i]["n"], std::to_string(i + 1));
        EXPECT_EQ(replyScripts[i]["script"], "reply(" + std::to_string(i + 1) + ")");
        // One page message per posted message: the host's reply, queued in its own loop,
        // comes before the page's next message.
        EXPECT_LT(delivered[i].seq, echoes[i].seq);
        EXPECT_LT(echoes[i].seq, replyScripts[i].seq);
        // The last message has no successor to compare with. For the others the full order is
        // delivery 1, echo 1, reply 1, delivery 2 and so on.
        if (i + 1 < 4) {
            EXPECT_LT(replyScripts[i].seq, delivered[i + 1].seq);
        }
    }
    // The echo's journal line is exactly one line even with a line feed in the text.
    EXPECT_NE(echoes[3].line.find("message=\"two\\nlines \\\"quoted\\\" \\\\ back"), std::string::npos)
        << echoes[3].line;

    auto requested = find(entries, "PermissionRequested");
    auto states = find(entries, "PermissionArgs.put_State");
    auto decided = find(entries, "PermissionDecided");
    ASSERT_EQ(requested.size(), 2u);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(decided.size(), 2u);
    EXPECT_EQ(requested[0]["kind"], "camera");
    EXPECT_EQ(requested[1]["kind"], "geolocation");
    EXPECT_EQ(states[0]["state"], "default");
    EXPECT_EQ(decided[1]["state"], "default");
    // Permission requests wait until the page has delivered its last message.
    EXPECT_GT(requested[0].seq, delivered[3].seq);
}

// Sleeping lets time pass without handling messages, so a completion that arrives during the sleep
// could only have come from another thread or from inside a call. Once messages are pumped, both
// completions must arrive.
TEST_F(DoubleTest, CompletionsComeFromTheMessageLoopOnly) {
    ASSERT_EQ(requestView(view), S_OK);
    EXPECT_FALSE(view.environmentDone);
    Sleep(100);  // no pumping: nothing may happen
    EXPECT_FALSE(view.environmentDone);
    ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; }));
    EXPECT_FALSE(view.completedInsideCall);
    // The view's window was there before the controller's creation completed.
    auto entries = journal();
    auto created = find(entries, "Environment.CreateCoreWebView2Controller");
    auto completed = find(entries, "ControllerCompleted");
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_LT(created[0].seq, completed[0].seq);
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
}

TEST_F(DoubleTest, DelayHoldsEachCompletionBack) {
    scenario(L"delay=150");
    DWORD start = GetTickCount();
    ASSERT_EQ(requestView(view), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; }));
    // The delay applies to the environment and to the controller, 150 ms each, so 300 ms in all.
    // The limit is 280 because GetTickCount advances in steps of up to about 16 ms. Unsigned
    // subtraction stays right when the counter wraps.
    EXPECT_GE(GetTickCount() - start, 280u);
}

// ---- results the scenario chooses ---------------------------------------------------------

TEST_F(DoubleTest, ImmediateFailureHasNoCompletion) {
    scenario(L"create=80070002");
    bool invoked = false;
    auto handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT, ICoreWebView2Environment*) {
            invoked = true;
            return S_OK;
        });
    // The code comes back from the entry point itself. The cast is needed because 0x80070002 is an
    // unsigned constant and HRESULT is signed.
    EXPECT_EQ(loaderEntry()(nullptr, L"profile", nullptr, handler), static_cast<HRESULT>(0x80070002));
    // Gives a completion queued by mistake the time to run before the test says that none came.
    pumpFor(200);
    EXPECT_FALSE(invoked);
    // A handler starts with one reference, so 2 after this AddRef means that nobody else holds
    // one. The two calls to Release give back this reference and the first one.
    EXPECT_EQ(handler->AddRef(), 2u) << "the double must not keep a handler it will never call";
    handler->Release();
    handler->Release();
    auto created = find(journal(), "CreateCoreWebView2EnvironmentWithOptions");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["hr"], "80070002");
}

TEST_F(DoubleTest, EnvironmentFailureIsReportedLater) {
    scenario(L"environment=80004005");
    // Unlike a create failure, the request itself succeeds and the error, 80004005 or E_FAIL,
    // comes only through the completion. With no environment there is nothing to make a controller
    // from, so its completion must stay away.
    ASSERT_EQ(requestView(view), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return view.environmentDone; }));
    EXPECT_EQ(view.environmentResult, E_FAIL);
    EXPECT_EQ(view.environment, nullptr);
    pumpFor(50);
    EXPECT_FALSE(view.controllerDone);
}

TEST_F(DoubleTest, ControllerFailureIsReportedLater) {
    scenario(L"controller=8007139f");
    ASSERT_EQ(requestView(view), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; }));
    EXPECT_EQ(view.controllerResult, static_cast<HRESULT>(0x8007139F));
    EXPECT_EQ(view.controller, nullptr);
    // The view's window is created before the completion, so a failed controller has to take it
    // away again.
    EXPECT_EQ(FindWindowExW(window, nullptr, L"MirvaneDoubleView", nullptr), nullptr);
}

TEST_F(DoubleTest, SettingsFailures) {
    // Only the named setter may fail: the getter and the context menu setter still succeed. A
    // failure chosen by the scenario is the double's doing and must not be journaled as a FAULT of
    // the host.
    scenario(L"settings=devtools");
    bringUp(view);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(view.core->get_Settings(&settings), S_OK);
    BOOL value = FALSE;
    EXPECT_EQ(settings->get_AreDevToolsEnabled(&value), S_OK);
    EXPECT_TRUE(value) << "settings start TRUE";
    EXPECT_EQ(settings->put_AreDefaultContextMenusEnabled(FALSE), S_OK);
    EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), E_FAIL);
    EXPECT_TRUE(faults(journal()).empty());
}

TEST_F(DoubleTest, SettingsObjectFailure) {
    scenario(L"settings=get");
    bringUp(view);
    // A non-null marker again: the failing getter has to clear the pointer and not leave it as it
    // was.
    ICoreWebView2Settings* settings = reinterpret_cast<ICoreWebView2Settings*>(1);
    EXPECT_EQ(view.core->get_Settings(&settings), E_FAIL);
    EXPECT_EQ(settings, nullptr);
}

TEST_F(DoubleTest, ParentDestroyedBeforeCompletionAbortsInsideDestroyWindow) {
    ASSERT_EQ(requestView(view), S_OK);
    // Stops pumping between the two completions, the moment when the controller has been requested
    // and its window exists but no result has been reported.
    ASSERT_TRUE(pumpUntil([&] { return view.environmentDone; }));
    HWND child = FindWindowExW(window, nullptr, L"MirvaneDoubleView", nullptr);
    ASSERT_NE(child, nullptr) << "the view's window exists before the controller completes";
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_FALSE(view.controllerDone);
    DestroyWindow(window);
    // No messages are pumped after DestroyWindow, so the completion can only have run inside it.
    EXPECT_TRUE(view.controllerDone) << "E_ABORT must arrive before DestroyWindow returns";
    EXPECT_EQ(view.controllerResult, E_ABORT);
    // If the completion that was already queued still ran, it would add a second
    // ControllerCompleted line and break the count of one.
    pumpFor(50);
    auto completed = find(journal(), "ControllerCompleted");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["hr"], "80004004");
}

TEST_F(DoubleTest, CloseBeforeEnvironmentCompletion) {
    scenario(L"close=environment");
    ASSERT_EQ(requestView(view), S_OK);
    // The host is asked to close first, yet the environment completion must still arrive, so both
    // conditions are awaited.
    ASSERT_TRUE(pumpUntil([&] { return view.environmentDone && state.closed; }));
    ASSERT_GE(state.events.size(), 2u);
    EXPECT_EQ(state.events[0], "WM_CLOSE");
    auto entries = journal();
    auto closes = find(entries, "CloseHost");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]["at"], "environment");
}

TEST_F(DoubleTest, CloseBeforeControllerCompletion) {
    scenario(L"close=controller");
    ASSERT_EQ(requestView(view), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; }));
    // The scenario sets no controller result, so E_ABORT can only come from the window closing
    // while the controller was pending.
    EXPECT_EQ(view.controllerResult, E_ABORT);
    EXPECT_TRUE(state.closed);
}

TEST_F(DoubleTest, CloseAfterThePageIsAnswered) {
    std::wstring messages = writeFile(L"messages.txt", "s:one\ns:two\n");
    // The close should follow once 60 ms have passed without a call. A shorter quiet time than the
    // default of 100 keeps the test quick.
    scenario(L"messages=" + messages + L";close=messages;quiet=60");
    bringUp(view);
    ICoreWebView2* core = view.core;
    auto onMessage = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [core](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs*) {
            sender->PostWebMessageAsString(L"echo");
            // Answers from a later message, so a double that closed right after delivering the
            // last message would cut off the second reply and fail the checks below.
            postTask([core] { core->ExecuteScript(L"reply", nullptr); });
            return S_OK;
        });
    EventRegistrationToken token;
    core->add_WebMessageReceived(onMessage, &token);
    onMessage->Release();
    core->Navigate(L"https://app.example.test/");
    ASSERT_TRUE(pumpUntil([&] { return state.closed; }));
    auto entries = journal();
    auto replies = find(entries, "WebView.ExecuteScript");
    auto closes = find(entries, "CloseHost");
    ASSERT_EQ(replies.size(), 2u);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]["at"], "messages");
    // The window is asked to close only after the second and last reply has been received.
    EXPECT_GT(closes[0].seq, replies[1].seq);
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
}

TEST_F(DoubleTest, BurstQueuesEveryMessageAheadOfTheHostsAnswers) {
    std::wstring messages = writeFile(L"messages.txt", "s:one\ns:two\ns:three\n");
    scenario(L"messages=" + messages + L";delivery=burst;permissions=camera");
    bringUp(view);
    ICoreWebView2* core = view.core;
    int replies = 0;
    auto onMessage = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [core, &replies](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {
            // The handler only queues its answer, which puts it behind whatever the page has
            // already queued.
            postTask([core, &replies] {
                core->ExecuteScript(L"reply", nullptr);
                ++replies;
            });
            return S_OK;
        });
    EventRegistrationToken token;
    core->add_WebMessageReceived(onMessage, &token);
    onMessage->Release();
    core->Navigate(L"https://app.example.test/");
    ASSERT_TRUE(pumpUntil([&] { return replies == 3; }));
    pumpFor(50);
    auto entries = journal();
    auto delivered = find(entries, "WebMessageReceived");
    auto answered = find(entries, "WebView.ExecuteScript");
    auto requested = find(entries, "PermissionRequested");
    ASSERT_EQ(delivered.size(), 3u);
    ASSERT_EQ(answered.size(), 3u);
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(delivered[2]["message"], "three");
    // In paced delivery answer 1 comes before message 2. In a burst all three messages are queued
    // at once, so even the third comes before answer 1.
    EXPECT_LT(delivered[2].seq, answered[0].seq) << "the whole burst comes before the host's first answer";
    EXPECT_GT(requested[0].seq, delivered[2].seq);
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
}

// ---- the journal itself -------------------------------------------------------------------

TEST_F(DoubleTest, EveryLineCarriesTheTimeSinceTheProcessStarted) {
    bringUp(view);
    auto entries = journal();
    ASSERT_FALSE(entries.empty());
    long long previous = 0;
    for (const Entry& entry : entries) {
        ASSERT_TRUE(entry.has("t")) << entry.line;
        long long t = std::stoll(entry["t"]);
        // Equal times are allowed, since two lines can be written within the same tick of the
        // clock.
        EXPECT_GE(t, previous) << entry.line;
        previous = t;
    }
    EXPECT_GT(previous, 0);
    // An hour is 3600 * 1000 * 1000 microseconds, the unit of the field. The LL suffix is needed
    // because 3,600,000,000 does not fit in an int.
    EXPECT_LT(previous, 3600LL * 1000 * 1000) << "the test process is not an hour old";
    EXPECT_EQ(find(entries, "CreateCoreWebView2EnvironmentWithOptions").at(0)["hr"], "00000000");
}

TEST_F(DoubleTest, LoneSurrogatesSurviveTheJournal) {
    // The parser turns this into five UTF-16 units: a high surrogate alone, a high and low one
    // that form a pair, the letter x, and a low one alone.
    std::wstring messages = writeFile(L"messages.txt", "s:\\ud800\\ud800\\udc00x\\udc00\n");
    scenario(L"messages=" + messages);
    bringUp(view);
    view.core->Navigate(L"https://app.example.test/");
    ASSERT_TRUE(pumpUntil([&] { return !find(journal(), "WebMessageReceived").empty(); }));
    auto delivered = find(journal(), "WebMessageReceived");
    EXPECT_NE(delivered[0].line.find("message=\"\\ud800\xF0\x90\x80\x80x\\udc00\""), std::string::npos)
        << delivered[0].line;
    // Read back, a lone surrogate keeps its three-byte form and only a real pair is joined.
    EXPECT_EQ(delivered[0]["message"], "\xED\xA0\x80\xF0\x90\x80\x80x\xED\xB0\x80");
}

// ---- the installed runtime's entry point --------------------------------------------------

class Options final : public ICoreWebView2EnvironmentOptions {
public:
    // Keeps only the pointer, so the text must outlive the object; the tests pass string literals
    // or null.
    explicit Options(const wchar_t* version) : version(version) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == ICoreWebView2EnvironmentOptions::iid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A plain counter that never deletes anything, as the object lives on the test's stack. It
    // starts at 1 for the test itself and is public so that the test can look for references that
    // were not given back.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy(L"--lang=fr", value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(nullptr, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy(version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
    ULONG references = 1;

private:
    // Null text is a value of its own: the call succeeds and yields a null pointer, which is how a
    // property that was not set is shown. Otherwise the receiver owns the copy and frees it with
    // CoTaskMemFree.
    static HRESULT copy(const wchar_t* text, LPWSTR* value) {
        if (!value) return E_POINTER;
        *value = nullptr;
        if (text) {
            // Counts the terminator and converts to bytes: "--lang=fr" has 9 characters, so 10
            // units or 20 bytes.
            std::size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
            *value = static_cast<LPWSTR>(CoTaskMemAlloc(size));
            memcpy(*value, text, size);
        }
        return S_OK;
    }
    const wchar_t* version;
};

TEST_F(DoubleTest, RuntimeEntryJournalsItsArgumentsAndOptions) {
    Options options(L"140.0.3415.0");
    bool done = false;
    auto handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT, ICoreWebView2Environment*) {
            done = true;
            return S_OK;
        });
    EXPECT_EQ(runtimeEntry()(true, 0, L"C:\\Profiles\\Mirvane", &options, handler), S_OK);
    handler->Release();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    // Back at 1, the test's own reference. A higher count would mean that the double still points
    // to an object that is about to leave the stack.
    EXPECT_EQ(options.references, 1u) << "the double must give back the options' references";
    auto entries = journal();
    EXPECT_TRUE(faults(entries).empty()) << dump(entries);
    auto created = find(entries, "CreateWebViewEnvironmentWithOptionsInternal");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["checkRunningInstance"], "1");
    EXPECT_EQ(created[0]["runtimeType"], "0");
    EXPECT_EQ(created[0]["userDataFolder"], "C:\\Profiles\\Mirvane");
    EXPECT_EQ(created[0]["options"], "set");
    EXPECT_EQ(created[0]["targetCompatibleBrowserVersion"], "140.0.3415.0");
    EXPECT_EQ(created[0]["additionalBrowserArguments"], "--lang=fr");
    EXPECT_EQ(created[0]["language"], "null");
    // Looks for the file name only, as the directory depends on where the tests run.
    EXPECT_NE(created[0]["module"].find("WebView2Loader.dll"), std::string::npos);
}

TEST_F(DoubleTest, RuntimeEntryWantsATargetVersion) {
    Options options(nullptr);
    auto handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
    // Two ways to leave out the version: options whose version is null, then no options at all.
    // Each call must add one fault with its own reason, in this order.
    runtimeEntry()(true, 0, L"profile", &options, handler);
    runtimeEntry()(true, 0, L"profile", nullptr, handler);
    handler->Release();
    pumpFor(50);
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 2u) << dump(journal());
    EXPECT_EQ(found[0]["reason"], "the options give no target compatible browser version");
    EXPECT_EQ(found[1]["reason"], "null environment options");
}

// ---- strictness ---------------------------------------------------------------------------

TEST_F(DoubleTest, NullStringsAreFaults) {
    bringUp(view);
    EXPECT_EQ(view.core->Navigate(nullptr), E_INVALIDARG);
    EXPECT_EQ(view.core->ExecuteScript(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(view.core->AddScriptToExecuteOnDocumentCreated(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(view.core->PostWebMessageAsString(nullptr), E_INVALIDARG);
    auto found = faults(journal());
    // One fault for each call above, in call order, so index 0 belongs to Navigate and index 3 to
    // PostWebMessageAsString.
    ASSERT_EQ(found.size(), 4u) << dump(journal());
    EXPECT_EQ(found[0].call, "WebView.Navigate");
    EXPECT_EQ(found[0]["reason"], "null uri");
    EXPECT_EQ(found[3].call, "WebView.PostWebMessageAsString");
}

TEST_F(DoubleTest, CallFromAnotherThreadIsAFault) {
    bringUp(view);
    HRESULT result = S_OK;
    DWORD threadId = 0;
    std::thread other([&] {
        threadId = GetCurrentThreadId();
        result = view.core->Navigate(L"https://app.example.test/");
    });
    // Joining before result and threadId are read makes the plain variables safe to share and
    // keeps the references captured by the thread valid.
    other.join();
    EXPECT_EQ(result, RPC_E_WRONG_THREAD);
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u) << dump(journal());
    // The journal names a foreign thread by its id, where calls on the right thread say "ui".
    EXPECT_EQ(found[0].thread, "other:" + std::to_string(threadId));
    EXPECT_EQ(found[0].call, "WebView.Navigate");
}

TEST_F(DoubleTest, ApartmentIsChecked) {
    auto handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
    HRESULT uninitialised = S_OK, multithreaded = S_OK;
    // This thread never initialises COM, and the next one joins the multithreaded apartment; the
    // double accepts neither. Each thread is joined at once, so both results are set and the
    // handler is no longer in use when it is released.
    std::thread([&] { uninitialised = loaderEntry()(nullptr, L"profile", nullptr, handler); }).join();
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        multithreaded = loaderEntry()(nullptr, L"profile", nullptr, handler);
        CoUninitialize();
    }).join();
    handler->Release();
    EXPECT_EQ(uninitialised, CO_E_NOTINITIALIZED);
    EXPECT_EQ(multithreaded, RPC_E_CHANGED_MODE);
    EXPECT_EQ(faults(journal()).size(), 2u) << dump(journal());
}

TEST_F(DoubleTest, NullHandlersAndTokensAreFaults) {
    bringUp(view);
    EventRegistrationToken token;
    EXPECT_EQ(view.core->add_WebMessageReceived(nullptr, &token), E_INVALIDARG);
    auto handler = makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) { return S_OK; });
    // The handler is valid here, so the null token alone causes the error, and the result is
    // E_POINTER and not E_INVALIDARG.
    EXPECT_EQ(view.core->add_WebMessageReceived(handler, nullptr), E_POINTER);
    handler->Release();
    EXPECT_EQ(loaderEntry()(nullptr, L"profile", nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(faults(journal()).size(), 3u) << dump(journal());
}

// A handler that answers every interface.
class Greedy final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
public:
    // Breaks the COM rule on purpose: it claims success for any interface and adds a reference
    // each time, so the caller has to return references it should never have been given.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override { return S_OK; }
    ULONG references = 1;
};

TEST_F(DoubleTest, HandlersMustAnswerQueryInterfaceProperly) {
    Greedy greedy;
    // The bad answer is only journaled and the request still goes ahead.
    EXPECT_EQ(loaderEntry()(nullptr, L"profile", nullptr, &greedy), S_OK);
    pumpFor(50);
    // Every reference taken while probing must be given back, or the double would keep a pointer
    // to an object on this stack.
    EXPECT_EQ(greedy.references, 1u);
    auto found = faults(journal());
    ASSERT_GE(found.size(), 1u);
    EXPECT_NE(found[0]["reason"].find("instead of E_NOINTERFACE"), std::string::npos) << found[0].line;
}

TEST_F(DoubleTest, OverReleaseIsAFault) {
    bringUp(view);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(view.core->get_Settings(&settings), S_OK);
    settings->Release();
    EXPECT_TRUE(faults(journal()).empty());
    // The getter gave the host one reference and the first Release took the count to 0, which is
    // allowed. This one takes it to -1 and is the fault. The call itself is harmless because the
    // double never frees its objects.
    settings->Release();
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].call, "Settings.Release");
}

TEST_F(DoubleTest, UseWithoutAReferenceIsAFault) {
    // The host takes no reference of its own. Inside the completion the environment counts as lent
    // and may be used; after it the host has no right to it.
    ASSERT_EQ(requestView(view, /*keepEnvironment=*/false), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; }));
    EXPECT_TRUE(faults(journal()).empty()) << "using the environment inside its completion is fine";
    auto handler = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [](HRESULT, ICoreWebView2Controller*) { return S_OK; });
    // The pointer still leads to a live object, because the double keeps it, so the misuse is
    // reported and does not crash.
    view.environment->CreateCoreWebView2Controller(window, handler);
    handler->Release();
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["reason"], "used without holding a reference");
}

TEST_F(DoubleTest, UnknownPermissionStateIsAFault) {
    scenario(L"permissions=camera");
    bringUp(view);
    HRESULT put = S_OK;
    auto handler = makeHandler<ICoreWebView2PermissionRequestedEventHandler>(
        [&](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            // 7 lies outside the enum, whose values run from 0 (unknown) to 2 (deny). The call is
            // turned down, but the request is still decided, which is what the test waits for.
            put = args->put_State(static_cast<COREWEBVIEW2_PERMISSION_STATE>(7));
            return S_OK;
        });
    EventRegistrationToken token;
    view.core->add_PermissionRequested(handler, &token);
    handler->Release();
    view.core->Navigate(L"https://app.example.test/");
    ASSERT_TRUE(pumpUntil([&] { return !find(journal(), "PermissionDecided").empty(); }));
    EXPECT_EQ(put, E_INVALIDARG);
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["reason"], "unknown permission state");
}

TEST_F(DoubleTest, UnknownScenarioKeyIsAFault) {
    scenario(L"messages-file=x");
    ASSERT_EQ(requestView(view), S_OK);
    // Read before any pumping, so the fault must have been written during the request itself,
    // which still succeeds with the bad item left out.
    auto found = faults(journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["reason"], "scenario: unknown scenario key: messages-file");
    // Lets the completions that are still on their way arrive before the test ends.
    pumpUntil([&] { return view.controllerDone; });
}

}  // namespace
