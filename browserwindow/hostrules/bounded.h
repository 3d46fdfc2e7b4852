// A page's strings cut to a length the host can lay out at once: a link's address, a title or a
// site's name can be megabytes long, and GTK measures all of a label's text before it draws it.
// What is kept is what tells the user what they are looking at. Portable: no toolkit headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a page's string the host shows: more than a window's width of text, and
// little enough to be laid out and read to a screen reader at once.
inline constexpr std::size_t shownLength = 512;

// The most bytes of a host shown: a host's end stays in sight in a label of a line, and the
// hosts people type are shorter.
inline constexpr std::size_t shownHostLength = 80;

// `text` itself where it has at most `limit` bytes, else its start and "…", `limit` bytes at
// most: never cut inside a character. `limit` is at least a few dozen bytes.
std::string boundedText(std::string_view text, std::size_t limit = shownLength);

// `host` itself where it has at most `limit` bytes, else its start, "…" and its end: the end of a
// host says whose it is ("login.bank.example.attacker.example").
std::string boundedHost(std::string_view host, std::size_t limit = shownHostLength);

// `address` itself where it has at most `limit` bytes, else its scheme and host kept (a user name
// before the host cut short, a host longer than shownHostLength losing its middle) and the rest
// cut at its end.
std::string boundedAddress(std::string_view address, std::size_t limit = shownLength);
