// Stands in for Microsoft's WebView2Loader.dll: its answer tells the test which one ran.
#include "tests/loader/fakes.h"

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
    return fakeLoaderResult;
}
