/*
 * Keeps one state per site and decides from it, in a fixed order of tests, how a starting download
 * is treated.
 */
#include "browserwindow/hostrules/automaticdownloads.h"

DownloadStart AutomaticDownloads::start(const std::string& site, bool byUser, std::size_t running) {
    const auto known = sites.find(site);
    if (known != sites.end() && known->second == Site::Allowed) return DownloadStart::Go;
    if (byUser) return DownloadStart::Go;
    if (known != sites.end() && known->second == Site::Denied) return DownloadStart::Refuse;
    if (known != sites.end() || running > 0) return DownloadStart::Ask;
    // Only this path records a start: after Ask nothing changes, so further starts ask too until
    // answer() is called.
    sites.emplace(site, Site::WentUnasked);
    return DownloadStart::Go;
}

void AutomaticDownloads::userActed(const std::string& site) {
    const auto known = sites.find(site);
    if (known != sites.end() && known->second == Site::WentUnasked) sites.erase(known);
}

void AutomaticDownloads::answer(const std::string& site, bool allowed) {
    sites[site] = allowed ? Site::Allowed : Site::Denied;
}
