#pragma once

// Types of the camera requests: the message identifier of each request and the type its
// outcome is reported with.
constexpr int MTP_REQUEST_COUNT_DEVICE = 102;
constexpr int MTP_REQUEST_EXEC_SWITCH = 103;
constexpr int MTP_REQUEST_OPEN_DEVICE = 104;
constexpr int MTP_REQUEST_CLOSE_DEVICE = 105;
constexpr int MTP_REQUEST_SEND_MESSAGE = 106;
constexpr int MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS = 109;
