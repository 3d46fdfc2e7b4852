// A download's files in the Downloads folder: a reservation the program holds locked while the
// download runs, the data under names made from it (see downloadrules.h), and at the end the
// file's own name, taken atomically and never over another file.
#pragma once

#include <string>

class DownloadFiles {
public:
    DownloadFiles() = default;
    DownloadFiles(const DownloadFiles&) = delete;
    DownloadFiles& operator=(const DownloadFiles&) = delete;
    ~DownloadFiles();

    // Reserves temporary names in `folder` for a file to be called `name` (a safe name) and plans
    // its final name: the first of `name`'s numbered ones that no file and no other download of
    // this program has. False, with `failure` saying why, when the folder takes no file.
    bool reserve(const std::string& folder, const std::string& name, std::string& failure);

    std::string plannedPath() const;
    // Where the engine is to put the data (it writes to this name and ".wkdownload" first).
    std::string dataPath() const;

    // Gives the data its final name: the planned one, or the next free numbered one when another
    // file took it meanwhile. Returns the final path; empty, with `failure` set, when the data
    // could not be given a name: it then stays at dataPath(), no longer a temporary.
    std::string claim(std::string& failure);

    // Removes the download's files but a claimed one.
    void remove();

private:
    void release();

    std::string folder;
    std::string name;
    unsigned number = 0;  // of the planned name
    bool isPlanned = false;
    std::string reservation;  // its path; empty once released
    int lock = -1;            // the reservation, open and locked
};

// Removes from `folder` the temporaries that downloads of runs that have ended left there.
void removeLeftoverDownloads(const std::string& folder);
