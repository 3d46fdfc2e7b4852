// Stands in for a WebView2 runtime's EmbeddedBrowserWebView.dll: records what it was given.
#include "tests/loader/fakes.h"

#include <cwchar>
#include <iterator>

// Notes what a loader hands to a runtime in one static record, which a test reads through the
// exported accessor while the DLL is loaded. The entry point copies the texts, stores the handler
// as a bare pointer and leaves one reference on the options. Because of this import the DLL cannot
// load at all unless its helper is found too.
extern "C" __declspec(dllimport) int fakeClientHelper();

namespace {

// Zeroed at each load, so unloading and loading the DLL again starts a new record.
FakeClientCall call;

// A failing getter and a null text are both recorded as null.
void record(RecordedText& text, HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
            ICoreWebView2EnvironmentOptions* options) {
    LPWSTR value = nullptr;
    if (FAILED((options->*getter)(&value)) || !value) {
        text.null = true;
        return;
    }
    text.null = false;
    // Copies at most 511 characters; the zeroed record supplies the terminator.
    std::wcsncpy(text.value, value, std::size(text.value) - 1);
    CoTaskMemFree(value);
}

}  // namespace

extern "C" __declspec(dllexport) FakeClientCall* fakeClientCall() { return &call; }

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    // The helper returns 1, so the first call takes the count from 0 to 1.
    call.calls += fakeClientHelper();
    HMODULE self = nullptr;
    // Finds this DLL by an address inside it, without adding a reference that would keep it
    // loaded.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&call), &self);
    GetModuleFileNameW(self, call.module, std::size(call.module));
    call.checkRunningInstance = checkRunningInstance;
    call.runtimeType = runtimeType;
    call.userDataFolder.null = !userDataFolder;
    if (userDataFolder)
        std::wcsncpy(call.userDataFolder.value, userDataFolder, std::size(call.userDataFolder.value) - 1);
    call.handler = environmentCreatedHandler;

    ICoreWebView2EnvironmentOptions* options = nullptr;
    call.queryOptions =
        environmentOptions->QueryInterface(ICoreWebView2EnvironmentOptions::iid, reinterpret_cast<void**>(&options));
    IUnknown* other = nullptr;
    call.queryOther =
        environmentOptions->QueryInterface(ICoreWebView2Environment::iid, reinterpret_cast<void**>(&other));
    if (other) other->Release();
    if (!options) return E_NOINTERFACE;
    record(call.targetCompatibleBrowserVersion, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
           options);
    record(call.additionalBrowserArguments, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options);
    record(call.language, &ICoreWebView2EnvironmentOptions::get_Language, options);
    options->get_AllowSingleSignOnUsingOSPrimaryAccount(&call.allowSingleSignOn);
    // The reference from QueryInterface is not released here; it passes to the record.
    call.keptOptions = options;
    return fakeClientResult;
}
