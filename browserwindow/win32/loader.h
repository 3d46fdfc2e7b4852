// Where the function that creates a WebView2 environment comes from: Microsoft's
// WebView2Loader.dll when it is installed with the program, else the loader built into it.
#pragma once

#include "browserwindow/win32/webview2.h"

// Finds the entry point that creates a WebView2 environment: WebView2Loader.dll's when the
// program's folder or the system folders hold a usable one, else the built-in loader.
CreateCoreWebView2EnvironmentWithOptionsFunction findLoader();

// The built-in loader: the same contract as WebView2Loader.dll's
// CreateCoreWebView2EnvironmentWithOptions, including its environment variable and policy
// overrides. Without any runtime it returns HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and
// never calls the handler.
HRESULT STDAPICALLTYPE createEnvironmentWithBuiltInLoader(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
