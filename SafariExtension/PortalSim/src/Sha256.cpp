/*
 * Wraps one OpenSSL digest context: the constructor starts a SHA-256 run, Update feeds it and
 * HexDigest finishes it.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace PortalSim {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(context_);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Update(const void* bytes, std::size_t length) {
    EVP_DigestUpdate(context_, bytes, length);
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so 0xBA gives "ba".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.HexDigest();
}

} // namespace PortalSim
