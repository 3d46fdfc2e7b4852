// How a popup window looks: its size and the title that tells where its page comes from.
// Portable: no toolkit headers.
#pragma once

#include <string>
#include <string_view>

struct PopupSize {
    int width;
    int height;
};

inline constexpr PopupSize defaultPopupSize{800, 600};
// No page gets a window smaller than this (as in Chrome): one it could hide from the user.
inline constexpr PopupSize smallestPopupSize{100, 100};

// The size the page asked for (window.open's width and height), or the default where it asked
// for none (0), within the work area of the monitor it opens on (`screen`) and no smaller than
// the smallest. Where on the screen it asked to be is the window manager's to decide.
PopupSize popupSize(int width, int height, PopupSize screen);

// The origin of `address` as a person reads it: scheme, host and port, without user name,
// password, path or a port the scheme implies ("https://[::1]:8443"). The origin of a blob:
// address is that of the address inside; about: addresses are shown whole; any other address
// without a host by its scheme alone ("data:"). Empty for an empty address.
std::string originOf(std::string_view address);

// The window title: the origin first, where no page title can push it out of sight, then the
// page's title ("https://host:8443 — Sign in"); either alone when the other is empty.
std::string popupTitle(std::string_view title, std::string_view address);
