/*
 * Sorts a load error by domain and code into a reason, words that reason for the user, spaces out
 * the retries and fills the HTML page shown instead. Classification asks loadTakenOver first, so a
 * load that something else handles does not count as a failure. Both page fillers end in
 * fillHostPage, which escapes what it is given except the title: its callers must pass that
 * already escaped.
 */
#include "browserwindow/hostrules/loadfailure.h"

#include "browserwindow/hostrules/words.h"

using namespace loaderror;

bool loadTakenOver(std::string_view domain, int code) {
    // A code has meaning only within its domain, so the two are always tested together. Other
    // policy codes return false here and are classified as Other.
    if (domain == webkitPolicyDomain)
        return code == policyCannotShowMimeType || code == policyCannotShowUri || code == policyInterrupted;
    return (domain == webkitNetworkDomain && code == networkUnknownProtocol) ||
           (domain == webkitMediaDomain && code == mediaWillHandleLoad);
}

LoadFailure classifyLoadFailure(std::string_view domain, int code) {
    // A cancelled load is no failure, but nothing took it over either, so it is tested here and
    // loadTakenOver stays false for it.
    if ((domain == webkitNetworkDomain && code == networkCancelled) || loadTakenOver(domain, code))
        return LoadFailure::None;
    if (domain == tlsDomain) return LoadFailure::Insecure;
    // A lookup that failed for the moment is told as a network problem, not as a name that does
    // not exist.
    if (domain == resolverDomain)
        return code == resolverNotFound    ? LoadFailure::UnknownName
               : code == resolverTemporary ? LoadFailure::Offline
                                           : LoadFailure::Other;
    // Codes not listed leave the switch and end as Other, as unknown domains do.
    if (domain == ioDomain) {
        switch (code) {
        case ioTimedOut: return LoadFailure::TimedOut;
        case ioHostNotFound: return LoadFailure::UnknownName;
        case ioHostUnreachable:
        case ioNetworkUnreachable: return LoadFailure::Offline;
        case ioConnectionRefused: return LoadFailure::Refused;
        }
    }
    return LoadFailure::Other;
}

std::string_view explainLoadFailure(LoadFailure failure) {
    switch (failure) {
    case LoadFailure::Offline:
        return tr("This computer does not seem to be connected to a network, or its network does not reach the "
                  "server.");
    case LoadFailure::UnknownName:
        return tr("No server of this name could be found. The network may not be working yet, or the name may have "
                  "changed.");
    case LoadFailure::Refused: return tr("The server did not accept the connection. It may be down or restarting.");
    case LoadFailure::TimedOut:
        return tr("The server took too long to answer. The network may be slow, or the server busy.");
    case LoadFailure::Insecure:
        return tr("The server could not prove its identity, so the connection was stopped and nothing was sent. "
                  "Someone may be trying to come between you and the server.");
    // Listed by name instead of under a default, so that a compiler can warn when a new reason has
    // no sentence here.
    case LoadFailure::None:
    case LoadFailure::Other: break;
    }
    return tr("The connection to the server failed.");
}

// Attempts 0 to 4 wait 1, 2, 4, 8 and 16 s; the next doubling would be 32, so 30 applies from
// attempt 5 on. Testing the number before shifting also keeps the shift within the type's width
// however many attempts there are.
std::chrono::seconds retryDelay(unsigned attempt) { return std::chrono::seconds(attempt < 5 ? 1u << attempt : 30u); }

namespace {

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    // Going through the input once means that the '&' of an entity just written is not escaped
    // again. UTF-8 text passes whole, since the bytes of its longer characters are never ASCII.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The host's page with its words, as the template has them (see loadfailure.h).
std::string fillHostPage(std::string_view page, std::string_view host, std::string_view title, std::string_view reason,
                         std::string_view note, std::string_view button, std::string_view address) {
    // The title goes in as it is: escaping it again would turn "&amp;" into "&amp;amp;" and show
    // the entity to the user.
    return fillFields(page,
                      {
                          {"host", escapeHtml(host)},
                          // TRANSLATORS: the language code of this translation, for the error page's lang attribute.
                          {"lang", escapeHtml(tr("en"))},
                          {"title", std::string(title)},
                          {"reason", escapeHtml(reason)},
                          {"retrying", escapeHtml(note)},
                          {"tryAgain", escapeHtml(button)},
                          {"address", escapeHtml(address)},
                      });
}

}  // namespace

// The translated heading and the host are escaped separately before they are joined, so each is
// escaped once: a host "a&b" stands in the title as "a&amp;b". Escaping leaves braces alone, so
// the heading's field can still be filled afterwards.
std::string fillErrorPage(std::string_view page, std::string_view host, std::string_view reason,
                          std::string_view address) {
    // TRANSLATORS: the error page's heading and title; {{host}} is the server's name.
    const std::string title = fillFields(escapeHtml(tr("Cannot Reach {{host}}")), {{"host", escapeHtml(host)}});
    return fillHostPage(page, host, title, reason,
                        tr("This window tries again by itself, and shows the page as soon as it can be reached."),
                        // TRANSLATORS: the error page's button that loads the page again.
                        tr("Try Again"), address);
}

// This heading has no field to fill, so escaping it is all that fillHostPage needs of its caller.
std::string fillStoppedPage(std::string_view page, std::string_view address) {
    return fillHostPage(page, "",
                        // TRANSLATORS: the heading of the page shown in place of a page that keeps crashing.
                        escapeHtml(tr("The Page Stopped Working")),
                        tr("Something went wrong while showing this page, again and again, so this window stopped "
                           "loading it."),
                        tr("Reload to start it again. Anything not yet saved in it may be lost."),
                        // TRANSLATORS: the button that loads the page that kept crashing once more.
                        tr("Reload"), address);
}
