// The window a browser view is embedded in: a Win32 window handle.
#pragma once

struct HWND__;
using NativeWindow = HWND__*;  // HWND, without pulling <windows.h> into portable code
