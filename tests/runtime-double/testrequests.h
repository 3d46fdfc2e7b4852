// What a test may ask of the runtime double while the program runs: it posts
// testRequestMessage, with one of the requests as wParam, to the double's message-only window
// (class doubleWindowClass) in the program's process, where the program's own message pumping
// dispatches it, like anything the runtime sends.
#pragma once

#include <windows.h>

constexpr const wchar_t* doubleWindowClass = L"MirvaneDoubleTasks";
constexpr UINT testRequestMessage = WM_APP + 0x2F2;

enum TestRequest : WPARAM {
    deliverNextMessage = 1,  // delivery=manual: the page sends its next message
    openMessageBox = 2,      // a modal message box on the UI thread, owned by the host window
};
