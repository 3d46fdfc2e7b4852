// How the program speaks to the user when it has no window to show.
#pragma once

#include <string_view>

// A modal information box captioned with the product name; returns once dismissed.
void msg(std::string_view text);

// Hands `target` to the shell (an address opens in the default browser); failures are silent.
void open(std::string_view target);
