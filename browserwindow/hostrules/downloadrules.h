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

// The name a download is saved under: the name the page or the server gives it (`suggested`)
// made safe; where that leaves none, "download" with the extension of its type (`mimeType`, such
// as "application/json; charset=utf-8": "download.json").
std::string downloadName(std::string_view suggested, std::string_view mimeType);

// The `number`th choice of a name for a file, for when the ones before are taken: `name`
// itself, then "report (1).pdf", "report (2).pdf"... (a compressed tar archive keeps its
// ".tar.gz" together), still at most 255 bytes. `name` is a safe name.
std::string numberedName(std::string_view name, unsigned number);

// Whether a download that ended with `received` bytes got everything: all the server announced
// (`expected`, 0 when unknown: a page's own data, a body sent without a length or compressed), and
// in its file (`written` bytes) all the engine says it delivered. A server that stops sending
// before the end of its body ends the transfer as if complete.
bool arrivedWhole(std::uint64_t received, std::uint64_t expected, std::uint64_t written);

// `text` cut to at most `longest` bytes between characters, with "…" where it was cut: what the
// panel shows of a name or a reason that comes from a page or the engine.
std::string boundedText(std::string_view text, std::size_t longest);

// The program's temporary files in the Downloads folder, three for each download, recognised by
// their names: its reservation, an empty file made from `reservationTemplate` that the running
// program holds locked (it makes the names unique and says that the download is under way), the
// data's name (the reservation's and ".part"), which the engine keeps with an empty file while it
// writes and gives the data once it has it all, and the data while the engine writes it (the
// engine's own name for that: ".part.wkdownload").
inline constexpr std::string_view reservationTemplate = ".mirvane-download-XXXXXX";
inline constexpr std::string_view dataSuffix = ".part";
inline constexpr std::string_view writingSuffix = ".part.wkdownload";

enum class Temporary { NotOurs, Reservation, Data, Writing };

struct TemporaryName {
    Temporary kind = Temporary::NotOurs;
    std::string reservation;  // the name of the reservation it belongs to
};

TemporaryName recogniseTemporary(std::string_view name);

// What a program starting finds of a download's reservation.
enum class Reservation { Held, Free, Missing };

// Whether a temporary found at start is left over: a reservation nobody holds leaves all of its
// download's files behind (its program ended before the download did). Without a reservation,
// the data the engine was writing is left over too; whole data stays, since the program drops
// the reservation and keeps the data where it could not give the file its name, and says so.
bool leftOver(Temporary kind, Reservation reservation);
