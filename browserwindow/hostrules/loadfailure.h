// What the user is told when a window's page cannot be loaded, and when it is tried again; and
// when its page keeps crashing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Why a load failed, as far as the user is concerned.
enum class LoadFailure {
    None,         // no failure: the load was stopped or replaced, or something took it over
    Offline,      // no route to the server: this computer's network is down or cut off
    UnknownName,  // the server's name does not resolve
    Refused,      // the server's computer answered, but nothing took the connection
    TimedOut,
    Insecure,  // TLS: the server's identity could not be verified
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
inline constexpr std::string_view webkitMediaDomain = "WebKitMediaError";
inline constexpr int networkUnknownProtocol = 301;    // WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL
inline constexpr int networkCancelled = 302;          // WEBKIT_NETWORK_ERROR_CANCELLED
inline constexpr int policyCannotShowMimeType = 100;  // WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE
inline constexpr int policyCannotShowUri = 101;       // WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI
inline constexpr int policyInterrupted = 102;         // WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
inline constexpr int mediaWillHandleLoad = 204;       // WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD (media or a plugin)
inline constexpr int ioTimedOut = 24;                 // G_IO_ERROR_TIMED_OUT
inline constexpr int ioHostNotFound = 28;             // G_IO_ERROR_HOST_NOT_FOUND
inline constexpr int ioHostUnreachable = 37;          // G_IO_ERROR_HOST_UNREACHABLE
inline constexpr int ioNetworkUnreachable = 38;       // G_IO_ERROR_NETWORK_UNREACHABLE
inline constexpr int ioConnectionRefused = 39;        // G_IO_ERROR_CONNECTION_REFUSED
inline constexpr int resolverNotFound = 0;            // G_RESOLVER_ERROR_NOT_FOUND
inline constexpr int resolverTemporary = 1;           // G_RESOLVER_ERROR_TEMPORARY_FAILURE
}  // namespace loaderror

// The failure an error of the engine (its GLib error domain's name and its code) stands for.
LoadFailure classifyLoadFailure(std::string_view domain, int code);

// Whether the load ended because something else took the address over: the engine's media
// player or a plugin, a download (the policy changed), or another application (a scheme or type
// the engine does not show). No failure, and nothing to try again.
bool loadTakenOver(std::string_view domain, int code);

// Why, in a sentence or two for the user, in their language.
std::string_view explainLoadFailure(LoadFailure failure);

// How long to wait before try number `attempt` (0 the first): doubling from 1 s, never above 30 s.
std::chrono::seconds retryDelay(unsigned attempt);

// The error page `page` with its {{host}}, {{reason}} and {{address}} filled in, and its words
// ({{lang}}, {{title}}, {{retrying}}, {{tryAgain}}) in the user's language, all HTML-escaped:
// the address, and so the host, come from the page.
std::string fillErrorPage(std::string_view page, std::string_view host, std::string_view reason,
                          std::string_view address);

// The same page, saying that the page at `address` stopped working (its process kept ending),
// with a button that loads it again.
std::string fillStoppedPage(std::string_view page, std::string_view address);
