// Which downloads a page may start by itself: as browsers allow it, one without asking; more (or
// one while another of the site's runs) only once the user allows that site, asked once, the
// answer holding for the run. Whatever the user starts (a click, a key) goes, and the user's
// click or key in the page lets it start one by itself again (an export made after the click,
// which the engine no longer counts as the user's).
#pragma once

#include <cstddef>
#include <map>
#include <string>

enum class DownloadStart {
    Go,
    Ask,     // the user decides, once for the site; meanwhile its other downloads wait for the answer
    Refuse,  // the user denied the site
};

class AutomaticDownloads {
public:
    // A download of `site` is starting, `byUser` when on the user's gesture in its page, while
    // `running` others of the site are under way. A download that goes without asking counts.
    DownloadStart start(const std::string& site, bool byUser, std::size_t running);
    void answer(const std::string& site, bool allowed);
    // The user clicked or typed in a page of `site`.
    void userActed(const std::string& site);

private:
    enum class Site { WentUnasked, Allowed, Denied };
    std::map<std::string, Site> sites;
};
