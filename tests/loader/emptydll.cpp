// A DLL without the loader's entry point, to stand in for a broken WebView2Loader.dll.
#include <windows.h>

extern "C" __declspec(dllexport) int unrelatedExport() { return 0; }
