// Closing a window as its user asks (the close button, Alt+F4, the window manager), as a browser
// closes a tab: the dialogs over it are answered as their Cancel would, then the page has its say
// (its beforeunload handler), which may have the user asked whether to leave. A page can make
// closing ask, never hold it: a second close while the question is up or while the page has not
// answered closes without the page, and the engine closes a page that does not answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

struct Closer {
    // Added to the body of the question about leaving the page while the window closes (what
    // else goes with it); may be empty.
    std::function<std::string()> note;
    // Closes the window; `asked`: the user already chose to leave in a question of this close.
    std::function<void(bool asked)> close;
    // Whether the page's own window.close() closes the window too.
    bool pageMayClose = false;
};

// Closing `window`, whose page is `view`, goes through `closer`.
void closeGivingThePageItsSay(GtkWindow* window, WebKitWebView* view, Closer closer);

// The user asks to close `window` (its close request): the dialogs over it are answered, and the
// page is asked; or, with a close under way, the window closes now.
void requestClose(GtkWindow* window);

// The page's "leave page?" (before it reloads, goes elsewhere or closes) is asked in the host's
// own question over `view`'s window, naming the site.
void askBeforeLeaving(WebKitWebView* view);

// Answers every dialog over `over` (null: every dialog of the program) as its close button does:
// the host's questions with their Cancel or Deny, the engine's print and file dialogs with their
// own cancel, so that those running a main loop of their own return to their callers.
void closeDialogsOver(GtkApplication* application, GtkWindow* over);

// The window manager's close reaches a window set up as above even while a modal dialog over it
// holds GTK's grab, which swallows it.
void hearClosesUnderDialogs();
