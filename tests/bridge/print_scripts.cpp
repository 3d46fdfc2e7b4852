// Prints the scripts the program gives the page, for the page-side tests:
//   bridge_print_scripts ID...
// writes {"startup": <startup script>, "replies": {"<ID>": <reply script>, ...}}.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "browserwindow/bridge.h"

int main(int argc, char** argv) {
    nlohmann::json out;
    out["startup"] = std::string(startupScript);
    out["replies"] = nlohmann::json::object();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::int64_t id = 0;
        const auto [end, problem] = std::from_chars(arg.data(), arg.data() + arg.size(), id);
        if (problem != std::errc() || end != arg.data() + arg.size()) {
            std::fprintf(stderr, "not a 64-bit id: %s\n", argv[i]);
            return 2;
        }
        out["replies"][std::string(arg)] = replyScript(id, "null");
    }
    std::puts(out.dump().c_str());
    return 0;
}
