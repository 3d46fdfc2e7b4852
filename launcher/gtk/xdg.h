// The XDG base directories, as pure functions of the environment's values.
#pragma once

#include <string>
#include <string_view>

// The base directory an XDG variable names (`value`: its value, null when unset), or
// `home`/`fallback` when it is unset, empty or relative, as the base directory rules say.
std::string xdgBaseFolder(const char* value, std::string_view home, std::string_view fallback);
