// Which start addresses a build may show: the root of an https host, or the root of a web
// server on this machine's loopback address over http (a potentially trustworthy origin, as
// browsers treat it: nothing leaves the machine), such as the demo's.
#pragma once

#include <string_view>

namespace startaddress {

constexpr bool isPort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || digits.front() == '0') return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// "127.0.0.1" or "localhost", with or without a port.
constexpr bool isLoopbackHost(std::string_view host) {
    for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        if (host == name) return true;
        if (host.starts_with(name) && host.size() > name.size() && host[name.size()] == ':')
            return isPort(host.substr(name.size() + 1));
    }
    return false;
}

}  // namespace startaddress

constexpr bool isStartAddress(std::string_view address) {
    if (!address.ends_with('/')) return false;
    if (address.starts_with("https://")) {
        const std::string_view host = address.substr(8, address.size() - 9);
        return !host.empty() && host.find_first_of("/?#@ ") == std::string_view::npos;
    }
    if (address.starts_with("http://")) return startaddress::isLoopbackHost(address.substr(7, address.size() - 8));
    return false;
}
