/*
 * Splits a URL into scheme, host and port with libcurl's URL parser; a unique_ptr frees the
 * parser's handle on every return.
 */
#include "UrlParts.h"

#include "AsciiCase.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL, empty when it is missing.
std::string UrlPart(CURLU* url, CURLUPart part) {
    // libcurl allocates the text, so it is copied and then given back with curl_free.
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string value = text;
    curl_free(text);
    return value;
}

} // namespace

std::optional<UrlParts> ParseUrl(const std::string& text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // The flag admits schemes that libcurl cannot transfer itself, which it would otherwise
    // refuse.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts{AsciiLowerCase(UrlPart(url.get(), CURLUPART_SCHEME)),
                   UrlPart(url.get(), CURLUPART_HOST), UrlPart(url.get(), CURLUPART_PORT)};
    // [::1] becomes ::1; the size check leaves a bare [] as it is.
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    return parts;
}
