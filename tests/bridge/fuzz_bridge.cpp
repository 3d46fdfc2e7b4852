// Fuzzes the page-message decoder. No input may crash it, leak or exhaust the
// stack; a decoded request must decode the same again once re-encoded; and for
// small inputs it must agree with nlohmann's document parser.
//
// CTest runs it briefly. A longer run, from the build directory (new inputs go
// to the first directory, the checked-in seeds are only read):
//   mkdir -p fuzz-corpus && tests/bridge/bridge_fuzz fuzz-corpus ../../tests/bridge/corpus \
//     -dict=../../tests/bridge/fuzz_bridge.dict -max_len=65536 -max_total_time=3600 -jobs=8
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "browserwindow/bridge.h"

namespace {

using Json = nlohmann::json;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string encode(const BridgeRequest& request) {
    std::string text =
        "{\"id\":" + std::to_string(request.id) + ",\"method\":" + Json(request.method).dump() + ",\"params\":[";
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        text += (i ? "," : "") + request.params[i];
    }
    return text + "]}";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view fields[] = {"id", "method", "params"};

// Compares with the document parser, whose recursion limits this to inputs
// far shallower than the fuzzer's stack.
void compareWithDocument(std::string_view text, bool decoded, const BridgeRequest& request) {
    // A document keeps one value per key, so fields given more than once are
    // only checked for being accepted at all.
    int occurrences[std::size(fields)] = {};
    const auto countFields = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) {
            for (std::size_t i = 0; i < std::size(fields); ++i) {
                occurrences[i] += equalsIgnoringCase(parsed.get_ref<const std::string&>(), fields[i]);
            }
        }
        return true;
    };
    const Json document = Json::parse(text, countFields, false);
    if (document.is_discarded() || text.find('\0') != text.npos) {
        check(!decoded);
        return;
    }
    if (document.is_null()) {
        check(decoded && request.id == 0 && request.method.empty() && request.params.empty());
        return;
    }
    if (!document.is_object()) {
        check(!decoded);
        return;
    }
    for (const int count : occurrences) {
        if (count > 1) {
            return;
        }
    }
    Json values[std::size(fields)];  // null where the message has no such key
    for (const auto& [key, value] : document.items()) {
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (equalsIgnoringCase(key, fields[i])) {
                values[i] = value;
            }
        }
    }
    const Json& id = values[0];
    const Json& method = values[1];
    const Json& params = values[2];
    const bool idValid = id.is_null() || (id.is_number_integer() && !id.is_number_unsigned()) ||
                         (id.is_number_unsigned() && id.get<std::uint64_t>() <= INT64_MAX);
    check(decoded == (idValid && (method.is_null() || method.is_string()) && (params.is_null() || params.is_array())));
    if (!decoded) {
        return;
    }
    check(request.id == (id.is_null() ? 0 : id.get<std::int64_t>()));
    check(request.method == (method.is_null() ? "" : method.get<std::string>()));
    check(request.params.size() == (params.is_null() ? 0 : params.size()));
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        check(Json::parse(request.params[i]) == params[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    BridgeRequest request;
    std::string error;
    const bool decoded = decodeBridgeRequest(text, request, error);
    if (decoded) {
        check(error.empty());
        BridgeRequest again;
        check(decodeBridgeRequest(encode(request), again, error));
        check(again.id == request.id && again.method == request.method && again.params == request.params);
        check(replyScript(request.id, "null") == "window._rpc[" + std::to_string(request.id) +
                                                     "].resolve(null); window._rpc[" + std::to_string(request.id) +
                                                     "] = undefined");
    } else {
        check(!error.empty() && error.size() <= 303);
    }
    if (size <= 4096) {
        compareWithDocument(text, decoded, request);
    }
    return 0;
}
