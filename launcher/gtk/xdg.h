// The XDG base directories, as pure functions of the environment's values.
#pragma once

#include <string>
#include <string_view>

// The base directory an XDG variable names (`value`: its value, null when unset), or
// `home`/`fallback` when it is unset, empty or relative, as the base directory rules say.
// The result ends without a separator, unless it is the root.
std::string xdgBaseFolder(const char* value, std::string_view home, std::string_view fallback);

// `folder` and `name` with one separator between them.
std::string joinFolder(std::string_view folder, std::string_view name);
