// Everything the program needs to know is compiled in; it reads no configuration.
#pragma once

#include "support/startaddress.h"

#include <string_view>

inline constexpr std::string_view productName = "Mirvane";

// Set by the build (MIRVANE_APP_ADDRESS).
inline constexpr std::string_view appAddress = MIRVANE_APP_ADDRESS;
static_assert(isStartAddress(appAddress),
              "the start address is the root of an https host, or of http on the loopback address");

// Set by the build (MIRVANE_DEVELOPER_TOOLS): the engine's inspector and context menu.
inline constexpr bool developerTools = MIRVANE_DEVELOPER_TOOLS;

inline constexpr std::string_view runtimeDownloadAddress = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

inline constexpr std::string_view missingRuntimeText =
    "Mirvane needs Microsoft Edge WebView2, which comes with Windows 10 and 11.\n\n"
    "It seems to be missing on this PC. Your browser will now open the WebView2 download, "
    "and Mirvane on the web.";
