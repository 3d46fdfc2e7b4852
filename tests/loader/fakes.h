// What the fake runtime and loader DLLs share with the tests.
#pragma once

#include "browserwindow/win32/webview2.h"

struct RecordedText {
    bool null;
    wchar_t value[512];
};

struct FakeClientCall {
    int calls;
    wchar_t module[512];  // the path the fake was loaded from
    bool checkRunningInstance;
    int runtimeType;
    RecordedText userDataFolder;
    HRESULT queryOptions;  // QueryInterface for ICoreWebView2EnvironmentOptions
    HRESULT queryOther;    // QueryInterface for an interface options don't have
    RecordedText targetCompatibleBrowserVersion;
    RecordedText additionalBrowserArguments;
    RecordedText language;
    BOOL allowSingleSignOn;
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler;
    // Held like a runtime holds them: one reference, for the test to release.
    ICoreWebView2EnvironmentOptions* keptOptions;
};

// Returned by the fake, so a test can see the runtime's result reach the caller.
inline constexpr HRESULT fakeClientResult = 0x00000002;

// Exported as fakeClientCall by the fake EmbeddedBrowserWebView.dll: what it was given.
using FakeClientCallFunction = FakeClientCall* (*)();

// Returned by the fake WebView2Loader.dll, which no real loader returns.
inline constexpr HRESULT fakeLoaderResult = 0x00000003;
