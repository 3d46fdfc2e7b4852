// The keyboard shortcuts window, as GNOME's applications show theirs: the browser keys, grouped.
#pragma once

#include <gtk/gtk.h>

// Shows a new one over `parent` (which may be null).
void showShortcuts(GtkWindow* parent);
