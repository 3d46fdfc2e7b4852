// The GTK application: the program's windows and main loop. Activation builds the main window,
// or brings it forward once it exists (a second start of the program activates the first);
// the application lives while any of its windows does; a signal to end closes the main window
// as its close button would. Queued tasks run on the UI thread from idle callbacks.
#pragma once

#include "browserwindow/browserwindow.h"

#include <gtk/gtk.h>

class Application final : public BrowserWindow {
public:
    int run(int argc, char** argv) override;
    void destroy() override;
    void postTask(Task task) override;

    // Builds the main window and shows it with the view inside (mainwindow.cpp).
    void openMainWindow();

    GtkApplication* application = nullptr;
    BrowserWindowSettings settings;
    GtkWindow* window = nullptr;  // the main window; null before activation and once destroyed
    bool opened = false;          // the main window is built once, whatever activates later

private:
    TaskQueue tasks;
};
