/*
 * Checks by syntax alone, without any name lookup, whether a text can stand as a host. Literal
 * addresses are tried first, and what is left must pass as a dotted name. HostForUrl uses the same
 * IPv6 test to decide on brackets.
 */
#include "HostNameCheck.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool IsAddress(int family, const std::string& text) {
    // Room for an IPv6 address, the larger of the two families.
    unsigned char address[16];
    return inet_pton(family, text.c_str(), address) == 1;
}

bool IsLabelCharacter(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
}

bool IsLabel(const std::string& label) {
    return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), [](unsigned char c) {
               return IsLabelCharacter(c);
           });
}

bool IsAllDigits(const std::string& label) {
    return std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsHostName(std::string name) {
    // One trailing dot, as in "example.com.", is allowed and not counted in the length; a second
    // one leaves an empty label and fails.
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    // Declared outside the loop because the last label is tested after it.
    std::string label;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsLabel(label)) {
            return false;
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    // No top-level domain is numeric; and the resolver would read forms like "1.2.3" or
    // "0x7f000001" as addresses other than they look.
    in_addr numeric;
    // "cam.1" fails on its numeric last label, "0x7f000001" on inet_aton.
    return !IsAllDigits(label) && inet_aton(name.c_str(), &numeric) == 0;
}

} // namespace

bool LooksLikeHostOrAddress(const std::string& text) {
    return IsAddress(AF_INET, text) || IsAddress(AF_INET6, text) || IsHostName(text);
}

std::string HostForUrl(const std::string& host) {
    return IsAddress(AF_INET6, host) ? "[" + host + "]" : host;
}
