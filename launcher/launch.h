// The launch sequence: profile, window, and either the page at `address` until the user
// closes the window, or the edition's road without a window. Returns the exit status. The
// command line goes to the window's toolkit, for options of its own.
#pragma once

#include <string_view>

int launch(std::string_view address, int argc, char** argv);
