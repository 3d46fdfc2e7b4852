// The Win32 host window: a top-level window of class "webview", its message loop, and the
// task queue drained on the WM_APP wake-ups posted to the window.
#pragma once

#include "browserwindow/browserwindow.h"

#include <windows.h>

class HostWindow final : public BrowserWindow {
public:
    int run(int argc, char** argv) override;
    void destroy() override;
    void postTask(Task task) override;

    // Registers the class, then creates and shows the window; the view is embedded later.
    void open(const BrowserWindowSettings& settings);
    // Runs every queued task; the window procedure calls it on each wake-up.
    void drainTasks();

    HWND window = nullptr;
    bool focusOnActivate = false;

private:
    TaskQueue tasks;
};
