/*
 * Pins which texts count as a host name or IP address, and how such a host is written into a URL.
 * The functions are called directly on literal texts and share no state.
 */
#include "HostNameCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(HostNameCheckTest, HostNamesAndAddressesPassAndNothingElse) {
    // A label may have 63 characters but not 64. A name ending in a numeric label, such as 1.2.3
    // or example.123, is refused unless it is a full IPv4 address. The NUL case passes its length
    // of 3, since the text would otherwise end after the a.
    const struct {
        std::string text;
        bool passes;
    } cases[] = {
        {"example.com", true},
        {"cam-01.example.com.", true},
        {"localhost", true},
        {"_service.example", true},
        {"xn--bcher-kva.example", true},
        {"192.0.2.7", true},
        {"::1", true},
        {"2001:db8::5", true},
        {std::string(63, 'a') + ".example", true},
        {"", false},
        {".", false},
        {"a..b", false},
        {"-a.example", false},
        {"a-.example", false},
        {std::string(64, 'a') + ".example", false},
        {std::string(250, 'a') + ".example", false},
        {"example.com/path", false},
        {"user@example.com", false},
        {"example.com:80", false},
        {"[::1]", false},
        {"a b", false},
        {"a\"+alert(1)+\"", false},
        {"host\r\nX: y", false},
        {std::string("a\0b", 3), false},
        {"1.2.3", false},
        {"0x7f000001", false},
        {"192.0.2.300", false},
        {"example.123", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LooksLikeHostOrAddress(c.text), c.passes);
    }
}

// The colons of an IPv6 address would clash with the one before a port, hence the brackets.
TEST(HostNameCheckTest, OnlyIpv6AddressesAreBracketedInUrls) {
    EXPECT_EQ(HostForUrl("2001:db8::5"), "[2001:db8::5]");
    EXPECT_EQ(HostForUrl("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(HostForUrl("example.com"), "example.com");
}

} // namespace
