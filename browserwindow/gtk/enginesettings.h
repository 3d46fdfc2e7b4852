// What this program turns on in the engine beyond its defaults, as WebView2 has it on: the same
// for the main window's view and every popup's.
#pragma once

#include <webkit/webkit.h>

// The settings every page view is built with (developer tools aside, which only the main
// window's view may have).
void applyPageSettings(WebKitSettings* settings);

// Spell checking in text fields, in the languages of the user's locale, with whichever of their
// dictionaries are installed (none, or the C locale: no checking, and nothing said).
void checkSpelling(WebKitWebContext* context);
