/*
 * Incremental SHA-256 on top of OpenSSL's EVP digest interface: Update feeds in bytes piece by
 * piece, and FinishHex closes the message and returns it as 64 lowercase hex digits.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace Simulator {

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() = default;

void Sha256::Update(const unsigned char* data, std::size_t length) {
    EVP_DigestUpdate(context_.get(), data, length);
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    // A finalised context takes no more data; initialising it again lets the same object hash
    // another message.
    EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace Simulator
