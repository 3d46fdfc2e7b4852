#include "support/startaddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* address;
    bool allowed;
};

TEST(StartAddress, HttpsRootsAndLoopbackHttpRootsOnly) {
    const AddressCase cases[] = {
        {"https://app.mirvane.tavri.org/", true},
        {"https://example.com:8443/", true},
        {"http://127.0.0.1:47810/", true},
        {"http://localhost:8080/", true},
        {"http://127.0.0.1/", true},
        {"http://localhost/", true},
        {"http://localhost:65535/", true},
        {"https://app.mirvane.tavri.org/start/", false},
        {"https://app.mirvane.tavri.org", false},
        {"https:///", false},
        {"https://host/?tour/", false},
        {"https://user@host/", false},
        {"http://app.mirvane.tavri.org/", false},
        {"http://127.0.0.2:8080/", false},
        {"http://localhost.example.com/", false},
        {"http://localhostx/", false},
        {"http://127.0.0.1.nip.io/", false},
        {"http://127.0.0.1:/", false},
        {"http://127.0.0.1:0/", false},
        {"http://127.0.0.1:080/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1:123456/", false},
        {"http://127.0.0.1:8080x/", false},
        {"http://127.0.0.1:8080/demo/", false},
        {"http://[::1]:8080/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///", false},
        {"", false},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(isStartAddress(c.address), c.allowed) << c.address;
}

// The rule is what the build's static_assert checks.
static_assert(isStartAddress("http://127.0.0.1:47810/") && !isStartAddress("http://example.com/"));

}  // namespace
