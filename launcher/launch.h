// The launch sequence: profile, window, and either the page at `address` until the user
// closes the window, or the edition's road without a window. Returns the exit status.
#pragma once

#include <string_view>

int launch(std::string_view address);
