// The Win32 host window: a top-level window of class "webview", its message loop, and the
// task queue drained on the loop's WM_APP wake-ups.
#pragma once

#include "browserwindow/browserwindow.h"

#include <windows.h>

#include <cstdint>

class HostWindow final : public BrowserWindow {
public:
    void navigate(const std::string& address) override;
    void run() override;
    void destroy() override;
    void postTask(Task task) override;

    HWND window = nullptr;
    std::uint32_t uiThreadId = 0;
    std::unique_ptr<EmbeddedView> view;
    bool focusOnActivate = false;

private:
    void drainTasks();
    TaskQueue tasks;
};
