// The program's About window: libadwaita's, with the program's name, icon, version, maker,
// website, copyright, licence and its translators.
#pragma once

#include <gtk/gtk.h>

// Shows it over `parent` (which may be null).
void showAbout(GtkWindow* parent);
