// What the user is told when a window's page cannot be loaded, and when it is tried again.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Why a load failed, as far as the user is concerned.
enum class LoadFailure {
    None,         // no failure: the load was stopped or replaced, or became a download
    Offline,      // no route to the server: this computer's network is down or cut off
    UnknownName,  // the server's name does not resolve
    Refused,      // the server's computer answered, but nothing took the connection
    TimedOut,
    Insecure,     // TLS: the server's identity could not be verified
    Other,
};

// Error codes the rule tells apart, with the engine's and GLib's values (checked against their
// headers where the edition builds).
namespace loaderror {
inline constexpr std::string_view webkitNetworkDomain = "WebKitNetworkError";
inline constexpr std::string_view webkitPolicyDomain = "WebKitPolicyError";
inline constexpr std::string_view ioDomain = "g-io-error-quark";
inline constexpr std::string_view resolverDomain = "g-resolver-error-quark";
inline constexpr std::string_view tlsDomain = "g-tls-error-quark";
inline constexpr int networkCancelled = 302;     // WEBKIT_NETWORK_ERROR_CANCELLED
inline constexpr int policyInterrupted = 102;    // WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
inline constexpr int ioTimedOut = 24;            // G_IO_ERROR_TIMED_OUT
inline constexpr int ioHostNotFound = 28;        // G_IO_ERROR_HOST_NOT_FOUND
inline constexpr int ioHostUnreachable = 37;     // G_IO_ERROR_HOST_UNREACHABLE
inline constexpr int ioNetworkUnreachable = 38;  // G_IO_ERROR_NETWORK_UNREACHABLE
inline constexpr int ioConnectionRefused = 39;   // G_IO_ERROR_CONNECTION_REFUSED
inline constexpr int resolverNotFound = 0;       // G_RESOLVER_ERROR_NOT_FOUND
inline constexpr int resolverTemporary = 1;      // G_RESOLVER_ERROR_TEMPORARY_FAILURE
} // namespace loaderror

// The failure an error of the engine (its GLib error domain's name and its code) stands for.
LoadFailure classifyLoadFailure(std::string_view domain, int code);

// Why, in a sentence or two for the user, in their language.
std::string_view explainLoadFailure(LoadFailure failure);

// How long to wait before try number `attempt` (0 the first): doubling from 1 s, never above 30 s.
std::chrono::seconds retryDelay(unsigned attempt);

// The error page `page` with its {{host}}, {{reason}} and {{address}} filled in, and its words
// ({{lang}}, {{title}}, {{retrying}}, {{tryAgain}}) in the user's language, all HTML-escaped:
// the address, and so the host, come from the page.
std::string fillErrorPage(std::string_view page, std::string_view host, std::string_view reason,
                          std::string_view address);
