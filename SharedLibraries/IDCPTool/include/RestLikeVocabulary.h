#pragma once

#include "XpString.h"

#include <cstdint>

// The words of the REST-like protocol: methods, URIs, header lines, the version prefix,
// the JSON keys of the bodies and the line ends.

inline constexpr char METHOD_NAME_POST[] = "POST";
inline constexpr char METHOD_NAME_GET[] = "GET";
inline constexpr char REQ_URI_STARTTASK[] = "/task/start";
inline constexpr char REQ_URI_CANCELTASK[] = "/task/cancel";
inline constexpr char NOTIFY_URI_PROGRESS[] = "/task/progress";
inline constexpr char NOTIFY_URI_COMPLETE[] = "/task/complete";
inline constexpr char CONTENT_TYPE_XPD2[] = "Content-type: application/x-qzn-dstartup2";
inline constexpr char CONTENT_TYPE_JSON[] = "Content-type: application/json";
inline constexpr char VERSION_STRING_PREFIX[] = "REST/";
inline constexpr char JSON_KEY_RESULTCODE[] = "resultCode";
inline constexpr char JSON_KEY_MESSAGE[] = "message";
inline constexpr char JSON_KEY_NAME[] = "name";
inline constexpr char JSON_KEY_STATUS[] = "status";
inline constexpr char JSON_KEY_STATUSTEXT[] = "status text";
inline constexpr char JSON_KEY_PERCENT[] = "percent";
inline constexpr char JSON_KEY_TOTALSIZE[] = "total size";
inline constexpr char JSON_KEY_ESTIMATEDTIME[] = "estimated time";
inline constexpr char JSON_KEY_DESCRIPTION[] = "description";
inline constexpr char JSON_KEY_AUXDATA[] = "auxData";
inline constexpr char CRLF[] = "\r\n";
inline constexpr char MESSAGE_HEADER_ENDSTRING[] = "\r\n\r\n";

// Only POST is sent and accepted; GET is known by name alone.
enum RestLikeMethod : std::uint32_t {
    REST_LIKE_METHOD_POST = 0,
    REST_LIKE_METHOD_GET = 1,
    REST_LIKE_METHOD_INVALID = 0x7FFFFFFF,
};

// Letter case of the name is ignored.
RestLikeMethod getMethodTypeForName(const XpStringT<char>& name);
