// The address of the link under the pointer, shown over the page as browsers show it.
#pragma once

#include <webkit/webkit.h>

// While the pointer is on a link of `view`'s page, its full address shows in a small label at
// the bottom left of the page, or at the bottom right while the pointer is where the label
// would be. `view` sits in the overlay that setUpView puts it in.
void showLinkStatus(WebKitWebView* view);
