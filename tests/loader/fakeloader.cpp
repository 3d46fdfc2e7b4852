// Stands in for Microsoft's WebView2Loader.dll: its answer tells the test which one ran.
#include "tests/loader/fakes.h"

using EnvironmentCompleted = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*, EnvironmentCompleted*) {
    return fakeLoaderResult;
}
