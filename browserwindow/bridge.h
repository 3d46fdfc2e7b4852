// The page bridge: requests a page sends with window.external.invoke and the
// scripts that answer them. Portable: no Windows headers.
#pragma once

#include "support/taskqueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The page side of the bridge, added to every document the view creates (64 characters).
inline constexpr std::string_view startupScript = "window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

// Messages nested deeper than this are rejected, so that no page can make the
// host hold an unbounded amount of per-level state.
inline constexpr std::size_t maxBridgeNesting = 10000;

// A page's request: {"id": 1, "method": "name", "params": [ ... ]}.
struct BridgeRequest {
    std::int64_t id = 0;
    std::string method;
    // Each parameter as compact JSON text: no white space outside strings,
    // strings re-escaped minimally, integers in plain decimal, other numbers
    // exactly as the page wrote them.
    std::vector<std::string> params;
};

// Decodes `text` into `request`; on failure returns false, puts a description
// in `error` and leaves `request` unchanged.
bool decodeBridgeRequest(std::string_view text, BridgeRequest& request, std::string& error) noexcept;

// The script that hands `result` (JSON text) to the page's pending request `id`.
std::string replyScript(std::int64_t id, std::string_view result);

// Builds the view's message handler: decodes each page message and queues its reply.
std::function<void(const std::string&)> makeBridge(std::function<void(Task)> postTask,
                                                   std::function<void(const std::string&)> executeScript);
