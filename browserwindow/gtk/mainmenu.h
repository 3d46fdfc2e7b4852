// The main window's menu, as GNOME's applications have it: the page's zoom, Find, Print, the
// keyboard shortcuts and About, each an action the keys share (pageactions.h, and the
// application's "app.shortcuts" and "app.about").
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// The header bar's menu button for `view`'s page, named "Main Menu"; F10 opens it.
GtkWidget* mainMenuButton(WebKitWebView* view);

// The application's actions: "app.shortcuts" (the keyboard shortcuts window) and "app.about",
// each over the window the user is in.
void addApplicationActions(GtkApplication* application);
