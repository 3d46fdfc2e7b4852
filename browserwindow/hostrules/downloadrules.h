// The rules of saving a download: which folder, under what name, and whether it arrived whole.
// Pure functions, so that every edition decides alike and the rules are tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The folder downloads go to: the desktop's Downloads folder (`configured`, as GLib reads it,
// null when none), or `home`/Downloads when none is set. GLib answers the home folder itself
// when the user's folders name none, which is also how a desktop marks the folder as unused:
// the files would then be strewn among the user's own.
std::string downloadFolder(const char* configured, std::string_view home);

// The server's suggested name (UTF-8) made safe as a file name in that folder: the last part
// of a path, without control characters or invalid UTF-8, leading dots and blanks, or trailing
// blanks; "download" when nothing is left; at most 255 bytes, cut between characters and
// keeping the extension.
std::string safeFileName(std::string_view suggested);

// The `number`th choice of a name for a file, for when the ones before are taken: `name`
// itself, then "report (1).pdf", "report (2).pdf"... (a compressed tar archive keeps its
// ".tar.gz" together), still at most 255 bytes. `name` is a safe name.
std::string numberedName(std::string_view name, unsigned number);

// Whether a download that ended with `received` bytes got all the server announced
// (`expected`, 0 when unknown). A server that stops sending before the end of its body ends
// the transfer as if complete.
bool arrivedWhole(std::uint64_t received, std::uint64_t expected);
