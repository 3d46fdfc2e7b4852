// Printing a page: the user's own Ctrl+P, and a page's print() as often as a person prints.
#pragma once

#include <webkit/webkit.h>

// The print dialog over `view`'s window, for its page; the page prints once the user chose Print.
void printPage(WebKitWebView* view);

// From now on, a print() of `view`'s page shows the print dialog when no print dialog of the
// view's is open and, after the last one closed, once the hold of the rules in pagefloods.h has
// passed or the user has clicked or typed in the page. Other calls are not heard.
void limitPagePrinting(WebKitWebView* view);
