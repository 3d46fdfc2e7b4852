// The runtime double's self-test fixture: the DLL loaded with LoadLibraryW, driven from a real
// top-level window and message loop on a single-threaded apartment, its journal read back
// after each case.
#pragma once

#include "browserwindow/win32/comhandler.h"
#include "browserwindow/win32/webview2.h"
#include "journalreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace selftest {

// ---- the host: window, message loop, handlers ---------------------------------------------

struct HostState {
    std::vector<std::string> events;  // what the host saw, in order
    // Work queued by postTask; pumpUntil runs it when the wake message arrives.
    std::vector<std::function<void()>> tasks;
    bool closed = false;
};
// Set from SetUp until TearDown. hostProcedure copes with null, but postTask and the wake branch
// of pumpUntil read through it, so both belong inside a running test.
inline HostState* host = nullptr;

// DestroyWindow sends WM_DESTROY before it returns, so closing by message records WM_CLOSE and
// then WM_DESTROY. No quit message is posted: the loop ends by its condition or its time limit.
inline LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (host) {
        if (message == WM_CLOSE) {
            host->events.push_back("WM_CLOSE");
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) {
            host->events.push_back("WM_DESTROY");
            host->closed = true;
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline constexpr UINT wakeMessage = WM_APP;

// Pumps messages until `done` is true (checked after every message) or `milliseconds` have
// passed.
inline bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        // An empty function, as pumpFor passes, leaves only the time limit. Testing before the
        // first message lets a condition that already holds return without touching the queue.
        if (done && done()) return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Thread messages carry no window, so a window's own message with the same number
            // still goes to its procedure.
            if (!message.hwnd && message.message == wakeMessage) {
                // A task may call postTask, which would change the vector under the loop; the new
                // task goes into the emptied list and gets its own wake message. One wake can run
                // several tasks, and later wakes then find nothing.
                auto tasks = std::move(host->tasks);
                host->tasks.clear();
                for (auto& task : tasks) task();
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done && done()) return true;
        }
        // Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 gives
        // 32. The limit is tested once the queue is empty, so a long handler can overrun it.
        if (GetTickCount() - start >= milliseconds) return false;
        // New input ends the wait early. The 10 ms cap gets conditions that no message announces,
        // such as a new journal entry, checked again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

inline void pumpFor(DWORD milliseconds) { pumpUntil(nullptr, milliseconds); }

// The wake message goes to the calling thread, so call this from the thread that pumps.
inline void postTask(std::function<void()> task) {
    host->tasks.push_back(std::move(task));
    PostThreadMessageW(GetCurrentThreadId(), wakeMessage, 0, 0);
}

// Loaded once per process and kept, so the module's global state carries over from test to test.
inline HMODULE doubleModule() {
    static HMODULE module = LoadLibraryW(L"WebView2Loader.dll");
    return module;
}

// The step through void* avoids compiler warnings about casting between unrelated function pointer
// types.
inline CreateCoreWebView2EnvironmentWithOptionsFunction loaderEntry() {
    return reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunction>(
        reinterpret_cast<void*>(GetProcAddress(doubleModule(), "CreateCoreWebView2EnvironmentWithOptions")));
}

inline CreateWebViewEnvironmentWithOptionsInternalFunction runtimeEntry() {
    return reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFunction>(
        reinterpret_cast<void*>(GetProcAddress(doubleModule(), "CreateWebViewEnvironmentWithOptionsInternal")));
}

// The view as a host would hold it.
struct View {
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2* core = nullptr;
    // S_FALSE marks a result that has not arrived, distinct from S_OK and from failures.
    HRESULT environmentResult = S_FALSE;
    HRESULT controllerResult = S_FALSE;
    // Set on failure too. If the environment failed, controllerDone stays false, since no
    // controller is then requested.
    bool environmentDone = false;
    bool controllerDone = false;
    // Tells a completion that ran before the requesting call returned from one that came through
    // the message loop.
    bool completedInsideCall = false;
};

class DoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Later tests on the same thread get S_FALSE here, which still counts as success.
        ASSERT_TRUE(SUCCEEDED(com));
        ASSERT_NE(doubleModule(), nullptr) << "WebView2Loader.dll (the double) must be beside the test";
        ASSERT_NE(loaderEntry(), nullptr);
        ASSERT_NE(runtimeEntry(), nullptr);

        // Together with the process id this gives each test its own folder: the first ends in -1,
        // the second in -2.
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"mirvane-double-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        CreateDirectoryW(folder.c_str(), nullptr);
        journalPath = folder + L"\\journal.txt";
        DeleteFileW(journalPath.c_str());  // process ids repeat under Wine
        SetEnvironmentVariableW(L"MIRVANE_DOUBLE_JOURNAL", journalPath.c_str());
        // Clears a scenario inherited from the surrounding environment, so a test without one runs
        // on the defaults.
        SetEnvironmentVariableW(L"MIRVANE_DOUBLE_SCENARIO", nullptr);

        host = &state;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = hostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MirvaneSelfTestHost";
        // From the second test on the class already exists and this call fails; window creation
        // then uses the earlier registration.
        RegisterClassExW(&windowClass);
        window = CreateWindowExW(0, L"MirvaneSelfTestHost", L"Double self-test", WS_OVERLAPPEDWINDOW, 100, 80, 800, 600,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        SetFocus(window);
        pumpFor(20);
    }

    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        // Late messages are handled while state and view still exist. host must stay set until
        // this returns, because a wake message reads its task list.
        pumpFor(30);
        host = nullptr;
        // After a failure the journal stays on disk for reading. The files go first because
        // RemoveDirectoryW takes only an empty folder; a file written under another name would
        // keep it.
        if (!HasFailure()) {
            DeleteFileW(journalPath.c_str());
            DeleteFileW((folder + L"\\messages.txt").c_str());
            RemoveDirectoryW(folder.c_str());
        }
        SetEnvironmentVariableW(L"MIRVANE_DOUBLE_JOURNAL", nullptr);
        SetEnvironmentVariableW(L"MIRVANE_DOUBLE_SCENARIO", nullptr);
    }

    void scenario(const std::wstring& text) { SetEnvironmentVariableW(L"MIRVANE_DOUBLE_SCENARIO", text.c_str()); }

    std::wstring writeFile(const std::wstring& name, const std::string& content) {
        std::wstring path = folder + L"\\" + name;
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
        CloseHandle(file);
        return path;
    }

    // Reads the file afresh on each call, so a waiting condition sees new entries, while a stored
    // result is a snapshot.
    std::vector<Entry> journal() const { return readJournal(journalPath); }

    // Leaves out entries marked as faults, so counts cover proper calls; faults() returns the
    // others.
    static std::vector<Entry> find(const std::vector<Entry>& entries, const std::string& call) {
        std::vector<Entry> found;
        for (const Entry& entry : entries)
            if (entry.call == call && !entry.fault) found.push_back(entry);
        return found;
    }

    static std::vector<Entry> faults(const std::vector<Entry>& entries) {
        std::vector<Entry> found;
        for (const Entry& entry : entries)
            if (entry.fault) found.push_back(entry);
        return found;
    }

    // Asks for the environment and, once it is there, the controller, as the program does.
    HRESULT requestView(View& view, bool keepEnvironment = true) {
        // Both handlers hold the view by reference, so it must outlive any completion still to
        // come.
        auto controllerHandler = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [&view, this](HRESULT result, ICoreWebView2Controller* controller) {
                view.controllerDone = true;
                view.controllerResult = result;
                state.events.push_back("ControllerCompleted");
                if (insideCall) view.completedInsideCall = true;
                if (FAILED(result) || !controller) return S_OK;
                // The callback only lends the pointer; keeping it past the return takes a
                // reference. get_CoreWebView2 below hands out one of its own.
                controller->AddRef();
                view.controller = controller;
                controller->get_CoreWebView2(&view.core);
                return S_OK;
            });
        auto environmentHandler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&view, controllerHandler, keepEnvironment, this](HRESULT result, ICoreWebView2Environment* environment) {
                view.environmentDone = true;
                view.environmentResult = result;
                state.events.push_back("EnvironmentCompleted");
                if (insideCall) view.completedInsideCall = true;
                if (FAILED(result) || !environment) return S_OK;
                if (keepEnvironment) environment->AddRef();
                view.environment = environment;
                // A controller completion that arrives while this is set ran inside the call.
                insideCall = true;
                environment->CreateCoreWebView2Controller(window, controllerHandler);
                insideCall = false;
                return S_OK;
            });
        // The environment handler uses the controller handler later: it keeps this reference.
        insideCall = true;
        HRESULT result = loaderEntry()(nullptr, L"C:\\Profiles\\Mirvane", nullptr, environmentHandler);
        insideCall = false;
        // Gives up the reference from makeHandler; a pending request lives on the one the callee
        // took.
        environmentHandler->Release();
        return result;
    }

    // The whole way to a ready view.
    void bringUp(View& view) {
        // S_OK here means only that the request was accepted; the outcome comes through the
        // handlers.
        ASSERT_EQ(requestView(view), S_OK);
        // Waiting for the controller covers both steps. An environment failure shows up as a
        // timeout, with the journal printed.
        ASSERT_TRUE(pumpUntil([&] { return view.controllerDone; })) << dump(journal());
        ASSERT_EQ(view.controllerResult, S_OK);
        ASSERT_NE(view.core, nullptr);
    }

    HostState state;
    View view;  // a member: completions may still arrive while the fixture tears down
    HWND window = nullptr;
    std::wstring folder;
    std::wstring journalPath;
    bool insideCall = false;
};

}  // namespace selftest
