// The application window: a top-level window hosting a browser view, its message loop, and
// the queue through which work reaches the UI thread. Each edition implements these in its
// own folder (win32/, gtk/); this header is what the launcher and the page bridge see.
#pragma once

#include "support/taskqueue.h"

// This edition's top-level window handle; the build picks the folder it comes from.
#include "nativewindow.h"

#include <functional>
#include <memory>
#include <string>

struct BrowserWindowSettings {
    bool developerTools = false;   // developer tools and the default context menu
    std::string profileFolder;     // the browser's user data folder
    bool focusOnActivate = false;  // move keyboard focus into the page on activation
    std::string title;
    unsigned width = 0;  // outer size; physical pixels on Windows, logical with GTK
    unsigned height = 0;
    unsigned iconResourceId = 0;  // Windows: the icon group; GTK finds the icon by name
    bool centerOnScreen = false;  // Windows: centre on the primary screen; GTK leaves it to the desktop
    std::string cacheFolder;      // GTK: the engine's cache; WebView2 keeps it in the profile
};

// What the window needs of the browser view inside it.
class EmbeddedView {
public:
    virtual ~EmbeddedView() = default;
    // Creates the view inside `window`; true once it is ready, false when it failed.
    virtual bool embed(NativeWindow window) = 0;
    virtual void resize() = 0;
    // Moves keyboard focus into the page, or remembers to once the view is ready.
    virtual void focus() = 0;
    virtual void notifyMoved() = 0;
    virtual void navigate(const std::string& address) = 0;
    virtual void executeScript(const std::string& script) = 0;
    virtual void addStartupScript(const std::string& script) = 0;
    // Developer tools and default context menus on or off; fatal when it cannot be applied.
    virtual void applySettings(bool developerTools) = 0;
};

using MessageHandler = std::function<void(const std::string&)>;

// The edition's browser view on the settings' folders; `messageHandler` receives the text of
// every page message.
std::unique_ptr<EmbeddedView> createWebView(const BrowserWindowSettings& settings, MessageHandler messageHandler);

// The one window; each edition derives its host window from it.
class BrowserWindow {
public:
    virtual ~BrowserWindow() = default;
    void navigate(const std::string& address) { view->navigate(address); }
    // Runs the message loop until the window has been closed; returns the exit status. The
    // command line is for a toolkit that reads options of its own there (GTK); Windows reads none.
    virtual int run(int argc, char** argv) = 0;
    // Asks the window to close; harmless once it is gone.
    virtual void destroy() = 0;
    // Queues `task` for the UI thread; any thread may call it.
    virtual void postTask(Task task) = 0;

    // Creates the edition's view with the page bridge as its message handler, which answers
    // through this window's task queue and the view's scripts.
    void createView(const BrowserWindowSettings& settings);
    // Embeds the view in `window`, sizes it and applies the settings; false when it failed.
    bool embedView(NativeWindow window, const BrowserWindowSettings& settings);

    std::unique_ptr<EmbeddedView> view;
};

// Prepares the calling thread to be the UI thread, once, before anything else.
void prepareUiThread();

// Brings up the window and its view; null when either cannot be created.
// The window lives until the process ends.
BrowserWindow* createBrowserWindow(const BrowserWindowSettings& settings);
