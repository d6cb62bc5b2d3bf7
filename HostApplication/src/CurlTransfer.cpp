/*
 * Performs one blocking GET with libcurl and collects the body in memory under a size limit.
 * CurlGet sets up a handle, and libcurl passes arriving data to AppendBody, which shares a
 * BodySink with it. The result separates a finished transfer from its HTTP status, so callers must
 * check both.
 */
#include "CurlTransfer.h"

#include "AsciiCase.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct BodySink {
    std::vector<unsigned char>* body;
    std::size_t maxBytes;
    bool overflowed = false;
};

// Returning fewer bytes than given makes libcurl end the transfer with a write error.
size_t AppendBody(char* bytes, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t length = size * count;
    // Subtracting from the limit avoids an overflow that adding could cause; the body never
    // exceeds maxBytes, so the difference cannot wrap. With a limit of 100 and 80 bytes held, 20
    // more fit and 30 end the transfer.
    if (length > sink->maxBytes - sink->body->size()) {
        sink->overflowed = true;
        return 0;
    }
    sink->body->insert(sink->body->end(), bytes, bytes + length);
    return length;
}

// Process-wide initialisation, once; never cleaned up, since library threads may still be
// running when the process ends.
void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

} // namespace

CurlTransferResult CurlGet(const CurlGetRequest& request, const HttpTransferLimits& limits,
                           std::vector<unsigned char>& body) {
    body.clear();
    CurlTransferResult result;
    InitialiseCurl();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return result;
    }
    BodySink sink{&body, limits.maxBytes};
    CURL* handle = easy.get();
    // The chain stops at the first option libcurl refuses, and then no request is sent, so a
    // transfer cannot run with a limit or certificate check left unset. CURLOPT_MAXFILESIZE_LARGE
    // turns away a body announced as too large; AppendBody enforces the limit where no size is
    // announced.
    const bool configured =
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.protocols) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, request.redirectProtocols) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBytes)) == CURLE_OK &&
        // Time-outs must not use signals: the caller is one thread among many.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (!configured) {
        return result;
    }
    // An HTTP error such as 404 still counts as completed, because libcurl is not told to fail on
    // it.
    result.completed = curl_easy_perform(handle) == CURLE_OK && !sink.overflowed;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    const char* scheme = nullptr;
    // libcurl may report the scheme in upper case, and it owns the string, so a lower-case copy is
    // kept.
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme != nullptr) {
        result.scheme = AsciiLowerCase(scheme);
    }
    return result;
}
