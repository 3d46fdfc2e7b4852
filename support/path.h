// Windows path joining, as a pure function so it can be tested anywhere.
#pragma once

#include <string>
#include <string_view>

// Joins `base` and `name` with Windows rules and normalises the result: '/' becomes '\',
// repeated separators collapse, "." elements go, ".." elements are resolved lexically
// (never above a root), and drive ("C:\", "C:") and "\\server\share" roots are kept.
// An empty base gives `name` alone.
std::string joinPath(std::string_view base, std::string_view name);
