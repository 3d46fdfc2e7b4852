// What this program turns on in the engine beyond its defaults, as WebView2 has it on: the same
// for the main window's view and every popup's.
#pragma once

#include <webkit/webkit.h>

// The settings every page view is built with (developer tools aside, which only the main
// window's view may have).
void applyPageSettings(WebKitSettings* settings);

// The user's languages in the engine: the page's (navigator.languages, Accept-Language and
// Intl's default agree; en-US under the C locale, as browsers say), and spell checking in text
// fields with whichever of their dictionaries are installed (none, or the C locale: no
// checking, and nothing said).
void useUsersLanguages(WebKitWebContext* context);
