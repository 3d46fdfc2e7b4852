// The GTK host window: one application window holding the browser view, the application's
// main loop, and the task queue drained by idle callbacks on the UI thread.
#pragma once

#include "browserwindow/browserwindow.h"

#include <gtk/gtk.h>

class HostWindow final : public BrowserWindow {
public:
    void run() override;
    void destroy() override;
    void postTask(Task task) override;

    GtkApplication* application = nullptr;
    GtkWindow* window = nullptr;  // null once the window has been destroyed
    bool focusOnActivate = false;

private:
    TaskQueue tasks;
};
