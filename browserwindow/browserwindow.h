// The application window: a top-level window hosting a browser view, its message loop,
// and the queue through which work reaches the UI thread.
#pragma once

#include "support/taskqueue.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct BrowserWindowSettings {
    bool developerTools = false;   // developer tools and the default context menu
    std::string profileFolder;     // the browser's user data folder
    bool focusOnActivate = false;  // move keyboard focus into the page on activation
    std::string title;
    unsigned width = 0;            // outer size, physical pixels
    unsigned height = 0;
    unsigned iconResourceId = 0;
    bool centerOnScreen = false;   // centre on the primary screen
};

// What the window needs of the browser view inside it.
class EmbeddedView {
public:
    virtual ~EmbeddedView() = default;
    // Creates the view inside `window`; true once it is ready, false when it failed.
    virtual bool embed(HWND window) = 0;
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

// The WebView2 view: `profileFolder` holds the browser profile, `messageHandler`
// receives the text of every page message.
std::unique_ptr<EmbeddedView> createWebView(std::string profileFolder, MessageHandler messageHandler);

class BrowserWindow {
public:
    void navigate(const std::string& address);
    // Runs the message loop until the window has been closed.
    void run();
    // Asks the window to close; harmless once it is gone.
    void destroy();
    // Queues `task` for the UI thread; any thread may call it.
    void postTask(Task task);

    HWND window = nullptr;
    std::uint32_t uiThreadId = 0;
    std::unique_ptr<EmbeddedView> view;
    bool focusOnActivate = false;

private:
    void drainTasks();
    TaskQueue tasks;
};

// Brings up the window and its view; null when either cannot be created.
// The window lives until the process ends.
BrowserWindow* createBrowserWindow(const BrowserWindowSettings& settings);
