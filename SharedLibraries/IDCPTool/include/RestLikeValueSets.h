#pragma once

#include <cstdint>

// Values the REST-like commands carry. A setter keeps a value outside its set as the
// replacement that the receiving state knows how to read.

constexpr std::int32_t REST_LIKE_VALUE_INVALID = 0x7FFFFFFF;

enum RestLikeProgressStatus : std::int32_t {
    REST_LIKE_PROGRESS_STATUS_DOWNLOADING = 0,
    REST_LIKE_PROGRESS_STATUS_PROCESSING = 1,
    REST_LIKE_PROGRESS_STATUS_UPLOADING = 2,
    REST_LIKE_PROGRESS_STATUS_INVALID = REST_LIKE_VALUE_INVALID,
};

// 0 when the task finished; the camera's other codes (100, 200 to 204, 400, 500 to 506,
// 800) are carried as their numbers.
enum RestLikeCompleteNotificationResultCode : std::int32_t {
    REST_LIKE_COMPLETE_RESULT_CODE_FINISHED = 0,
    REST_LIKE_COMPLETE_RESULT_CODE_INVALID = REST_LIKE_VALUE_INVALID,
};

// Result codes of the StartTask and CancelTask responses.
constexpr int REST_LIKE_RESULT_CODE_ACCEPTED = 0;
constexpr int REST_LIKE_RESULT_CODE_SEND_AGAIN = 10;

// The class of a response's status code.
enum RestLikeStatusCodeType : std::int32_t {
    REST_LIKE_STATUS_CODE_TYPE_SUCCESS = 0,
    REST_LIKE_STATUS_CODE_TYPE_CLIENT_ERROR = 1,
    REST_LIKE_STATUS_CODE_TYPE_SERVER_ERROR = 2,
    REST_LIKE_STATUS_CODE_TYPE_INVALID = REST_LIKE_VALUE_INVALID,
};

constexpr int REST_LIKE_PROGRESS_PERCENT_REPLACEMENT = 0;
constexpr long long REST_LIKE_PROGRESS_TOTAL_SIZE_REPLACEMENT = 0;
// Also the smallest estimated time kept: it stands for "not known".
constexpr int REST_LIKE_PROGRESS_ESTIMATED_TIME_UNKNOWN = -1;
