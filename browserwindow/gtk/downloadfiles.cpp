#include "browserwindow/gtk/downloadfiles.h"

#include "browserwindow/gtk/language.h"
#include "browserwindow/hostrules/downloadrules.h"

#include <glib.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The final paths planned by this program's downloads under way: two downloads of one name get
// two names from the start.
std::set<std::string> planned;

std::string pathIn(const std::string& folder, std::string_view name) {
    g_autofree char* path = g_build_filename(folder.c_str(), std::string(name).c_str(), nullptr);
    return path;
}

bool exists(const std::string& path) {
    struct stat found;
    return lstat(path.c_str(), &found) == 0 || errno != ENOENT;
}

// Gives `from` the name `to` unless a file has it; 0, or the error. A file system that knows no
// such rename gets a second link to the data and the first removed: the same outcome.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// What a program starting finds of the reservation at `path`: held (it keeps `lock` open until
// the caller is done) or not.
Reservation examine(const std::string& path, int& lock) {
    lock = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0) return Reservation::Missing;
    return flock(lock, LOCK_EX | LOCK_NB) == 0 ? Reservation::Free : Reservation::Held;
}

}  // namespace

DownloadFiles::~DownloadFiles() {
    release();
    if (isPlanned) planned.erase(plannedPath());
}

bool DownloadFiles::reserve(const std::string& folder, const std::string& name, std::string& failure) {
    this->folder = folder;
    this->name = name;
    std::string path = pathIn(folder, reservationTemplate);
    // Locked for as long as the program runs the download, which tells another Mirvane starting
    // (in another session, or over a shared home folder) that its files are in use: a lock goes
    // with the process that held it, whichever way that ends, and whatever its process ids are.
    lock = mkostemp(path.data(), O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        failure = formatted(_("Could not save in %s: %s"), folder.c_str(), std::strerror(errno));
        if (lock >= 0) unlink(path.c_str());
        return false;
    }
    reservation = path;
    while (exists(plannedPath()) || planned.count(plannedPath())) ++number;
    planned.insert(plannedPath());
    isPlanned = true;
    return true;
}

std::string DownloadFiles::plannedPath() const { return pathIn(folder, numberedName(name, number)); }

std::string DownloadFiles::dataPath() const { return reservation + std::string(dataSuffix); }

std::string DownloadFiles::claim(std::string& failure) {
    const std::string data = dataPath();
    for (unsigned next = number;; ++next) {
        const std::string path = pathIn(folder, numberedName(name, next));
        if (planned.count(path) && next != number) continue;  // another download's
        const int error = renameWithoutReplacing(data, path);
        if (error == 0) {
            release();
            return path;
        }
        if (error != EEXIST) {
            failure = std::strerror(error);
            release();  // the data stays, and is no temporary any more
            return {};
        }
    }
}

void DownloadFiles::remove() {
    if (reservation.empty()) return;
    const std::string data = dataPath();
    g_unlink((data + ".wkdownload").c_str());  // the engine's name while it writes
    g_unlink(data.c_str());
    release();
}

void DownloadFiles::release() {
    if (!reservation.empty()) g_unlink(reservation.c_str());
    reservation.clear();
    if (lock >= 0) close(lock);
    lock = -1;
}

void removeLeftoverDownloads(const std::string& folder) {
    GDir* entries = g_dir_open(folder.c_str(), 0, nullptr);
    if (!entries) return;
    while (const char* entry = g_dir_read_name(entries)) {
        const TemporaryName found = recogniseTemporary(entry);
        if (found.kind == Temporary::NotOurs) continue;
        // The reservation is looked at anew for each file: it may have been made after the list.
        const std::string reservation = pathIn(folder, found.reservation);
        int lock = -1;
        const Reservation state = examine(reservation, lock);
        // A free reservation takes all of its download's files with it, itself last.
        const std::pair<Temporary, std::string_view> files[] = {{Temporary::Writing, writingSuffix},
                                                                {Temporary::Data, dataSuffix},
                                                                {Temporary::Reservation, ""}};
        for (auto [kind, suffix] : files)
            if ((state == Reservation::Free || kind == found.kind) && leftOver(kind, state))
                g_unlink((reservation + std::string(suffix)).c_str());
        if (lock >= 0) close(lock);
    }
    g_dir_close(entries);
}
