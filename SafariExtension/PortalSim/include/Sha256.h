#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace PortalSim {

// SHA-256 over bytes that arrive in pieces, through the system's libcrypto.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, std::size_t length);
    // The digest in lower-case hexadecimal; the object is spent afterwards.
    std::string HexDigest();

private:
    evp_md_ctx_st* context_;
};

std::string Sha256Hex(std::string_view bytes);

} // namespace PortalSim
