#pragma once

#include "XpString.h"

#include <cstdint>

// The words of the REST-like protocol: methods, URIs, header lines, the version prefix,
// the JSON keys of the bodies and the line ends.

extern const XpStringT<char>& METHOD_NAME_POST;
extern const XpStringT<char>& METHOD_NAME_GET;
extern const XpStringT<char>& REQ_URI_STARTTASK;
extern const XpStringT<char>& REQ_URI_CANCELTASK;
extern const XpStringT<char>& NOTIFY_URI_PROGRESS;
extern const XpStringT<char>& NOTIFY_URI_COMPLETE;
extern const XpStringT<char>& CONTENT_TYPE_XPD2;
extern const XpStringT<char>& CONTENT_TYPE_JSON;
extern const XpStringT<char>& VERSION_STRING_PREFIX;
extern const XpStringT<char>& JSON_KEY_RESULTCODE;
extern const XpStringT<char>& JSON_KEY_MESSAGE;
extern const XpStringT<char>& JSON_KEY_NAME;
extern const XpStringT<char>& JSON_KEY_STATUS;
extern const XpStringT<char>& JSON_KEY_STATUSTEXT;
extern const XpStringT<char>& JSON_KEY_PERCENT;
extern const XpStringT<char>& JSON_KEY_TOTALSIZE;
extern const XpStringT<char>& JSON_KEY_ESTIMATEDTIME;
extern const XpStringT<char>& JSON_KEY_DESCRIPTION;
extern const XpStringT<char>& JSON_KEY_AUXDATA;
extern const XpStringT<char>& CRLF;
extern const XpStringT<char>& MESSAGE_HEADER_ENDSTRING;

// Only POST is sent and accepted; GET is known by name alone.
enum RestLikeMethod : std::uint32_t {
    REST_LIKE_METHOD_POST = 0,
    REST_LIKE_METHOD_GET = 1,
    REST_LIKE_METHOD_INVALID = 0x7FFFFFFF,
};

// Letter case of the name is ignored.
RestLikeMethod getMethodTypeForName(const XpStringT<char>& name);
