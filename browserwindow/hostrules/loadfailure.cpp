#include "browserwindow/hostrules/loadfailure.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace loaderror;

bool loadTakenOver(std::string_view domain, int code) {
    if (domain == webkitPolicyDomain)
        return code == policyCannotShowMimeType || code == policyCannotShowUri || code == policyInterrupted;
    return (domain == webkitNetworkDomain && code == networkUnknownProtocol) ||
           (domain == webkitMediaDomain && code == mediaWillHandleLoad);
}

LoadFailure classifyLoadFailure(std::string_view domain, int code) {
    if ((domain == webkitNetworkDomain && code == networkCancelled) || loadTakenOver(domain, code))
        return LoadFailure::None;
    if (domain == tlsDomain) return LoadFailure::Insecure;
    if (domain == resolverDomain)
        return code == resolverNotFound ? LoadFailure::UnknownName
             : code == resolverTemporary ? LoadFailure::Offline
                                         : LoadFailure::Other;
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
        return "This computer does not seem to be connected to a network, or its network does not reach the server.";
    case LoadFailure::UnknownName:
        return "No server of this name could be found. The network may not be working yet, or the name may have "
               "changed.";
    case LoadFailure::Refused: return "The server did not accept the connection. It may be down or restarting.";
    case LoadFailure::TimedOut: return "The server took too long to answer. The network may be slow, or the server busy.";
    case LoadFailure::Insecure:
        return "The server could not prove its identity, so the connection was stopped and nothing was sent. "
               "Someone may be trying to come between you and the server.";
    case LoadFailure::None:
    case LoadFailure::Other: break;
    }
    return "The connection to the server failed.";
}

std::chrono::seconds retryDelay(unsigned attempt) {
    return std::chrono::seconds(attempt < 5 ? 1u << attempt : 30u);
}

namespace {

std::string escapeHtml(std::string_view text) {
    std::string escaped;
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

} // namespace

std::string fillErrorPage(std::string_view page, std::string_view host, std::string_view reason,
                          std::string_view address) {
    const std::pair<std::string_view, std::string> fields[] = {
        {"{{host}}", escapeHtml(host)}, {"{{reason}}", escapeHtml(reason)}, {"{{address}}", escapeHtml(address)}};
    std::string filled;
    std::size_t from = 0;
    for (std::size_t at; (at = page.find("{{", from)) != std::string_view::npos;) {
        filled += page.substr(from, at - from);
        const auto* field = std::find_if(std::begin(fields), std::end(fields),
                                         [&](const auto& field) { return page.substr(at).starts_with(field.first); });
        if (field == std::end(fields)) {
            filled += "{{";
            from = at + 2;
        } else {
            filled += field->second;
            from = at + field->first.size();
        }
    }
    filled += page.substr(from);
    return filled;
}
