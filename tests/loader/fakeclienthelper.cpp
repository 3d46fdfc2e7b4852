// A DLL the fake runtime DLL imports from its own folder, as the real one may: it is found only
// when the loader lets the runtime DLL's folder take part in the search.
#include <windows.h>

extern "C" __declspec(dllexport) int fakeClientHelper() { return 1; }
