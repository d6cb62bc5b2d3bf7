#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace Simulator {

// SHA-256 over bytes that arrive in pieces (libcrypto's digest).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const unsigned char* data, std::size_t length);
    // The digest of everything so far, as lower-case hex; the digest starts again after it.
    std::string FinishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

} // namespace Simulator
