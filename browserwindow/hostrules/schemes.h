// Addresses the engine does not load itself (mailto:, tel:, another application's scheme such as
// zoommtg:): which they are, and what the user is asked before one goes to the desktop.
// Portable: no toolkit headers.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

// The scheme of `address` in lower case ("mailto"); empty when it has none.
std::string schemeOf(std::string_view address);

// Whether `address` is for another application: its scheme is none of those the engine loads or
// runs itself (http, https, file, data, blob, about, javascript, resource, ws, wss). An address
// without a scheme is the engine's.
bool opensElsewhere(std::string_view address);

// Whether `address` is one of the engine's own pages, which a page may not open in its window or a
// frame: about: pages but about:blank and about:srcdoc (documents a page makes itself), and
// resource: files (the engine's and GTK's). Without an address bar such a page is a dead end.
bool isEnginePage(std::string_view address);

// The site a page comes from as the user reads it: its host, with a port the scheme does not
// imply ("app.example.com", "127.0.0.1:8080"); empty for a page without a host.
std::string siteOf(std::string_view pageAddress);

struct SchemeQuestion {
    std::string heading;  // "Open Evolution?"
    std::string body;     // "Allow app.example.com to open this link with Evolution?"
};

// The question before a page at `site` (empty: a page without a host) hands a link to
// `application`; a long site loses its middle.
SchemeQuestion schemeQuestion(std::string_view site, std::string_view application);

// What the window says when nothing on the desktop opens `scheme`'s links (a page's scheme may be
// any length: a long one is cut).
std::string noApplicationNotice(std::string_view scheme);

// The links a page's origin may hand to the desktop without asking again, by scheme, for as
// long as the program runs: only an Open is kept. A Cancel is not: the next click asks again
// rather than do nothing without a word.
class SchemeAnswers {
public:
    bool allowed(const std::string& origin, const std::string& scheme) const;
    void allow(const std::string& origin, const std::string& scheme);

private:
    std::set<std::pair<std::string, std::string>> opened;
};
