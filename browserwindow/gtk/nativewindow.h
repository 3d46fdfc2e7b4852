// The window a browser view is embedded in: a GTK window.
#pragma once

typedef struct _GtkWindow GtkWindow;
using NativeWindow = GtkWindow*;
