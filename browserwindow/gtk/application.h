// The GTK application: the program's windows and main loop. Activation builds the main window,
// or brings it forward once it exists (a second start of the program activates the first);
// the application lives while any of its windows does. Closing the main window asks first while
// downloads run; a signal to end ends it without asking (quitting.cpp). Queued tasks run on the
// UI thread from idle callbacks.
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

    // Whether the main window may close now (quitting.cpp): only as the program ends. Otherwise
    // this ends the program, once the user has confirmed stopping the downloads under way.
    bool mayClose();
    // Ends the program without asking: stops the downloads, closes every dialog and window of
    // the program (the nested main loops of dialogs return) and quits.
    void quit();

    GtkApplication* application = nullptr;
    BrowserWindowSettings settings;
    GtkWindow* window = nullptr;    // the main window; null before activation and once destroyed
    bool opened = false;            // the main window is built once, whatever activates later
    bool quitting = false;          // the downloads are being stopped
    bool closing = false;           // and now the windows close
    GtkWidget* question = nullptr;  // whether to stop the downloads and quit, while asked

private:
    TaskQueue tasks;
};
