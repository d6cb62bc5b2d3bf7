#pragma once

#include "support/IdcpFrameBytes.h"

#include <vector>

// Valid IDCP messages, byte for byte; each one is also a file of the fuzz corpus.
namespace GoldenFrames {

// The host's ProxyHello for IDCP "1.0": TCPT 1 and REST 1.0.
extern const Bytes PROXY_HELLO;
// The host's Bye with reason 0.
extern const Bytes BYE_NORMAL;
extern const Bytes BYE_REASON_256;
// Reason 0, three data bytes "abc".
extern const Bytes BYE_WITH_DATA;
// Count 2: "TCPT" 00 01, "REST" 01 05.
extern const Bytes DEVICE_HELLO;
// Count 3: "TCPT" 00 01, the unknown tag "ABCD" 00 01, "REST" 01 00.
extern const Bytes DEVICE_HELLO_UNKNOWN_TAG;
// Count 0xFFFFFFFF, then the two entries of DEVICE_HELLO.
extern const Bytes DEVICE_HELLO_COUNT_FFFFFFFF;
extern const Bytes TCPT_SEND_DATA;
extern const Bytes TCPT_NOTIFY;
// Request identifier 1, the task description "task".
extern const Bytes REST_START_TASK_REQUEST;
// Request identifier 2, no message.
extern const Bytes REST_CANCEL_TASK_REQUEST;
// Request identifier 1, status line REST/1.0 200 OK.
extern const Bytes REST_START_TASK_RESPONSE;
extern const Bytes REST_PROGRESS_NOTIFICATION;

struct CorpusEntry {
    const char* fileName;
    const Bytes* bytes;
};
// Every frame above with the name of its corpus file.
extern const std::vector<CorpusEntry> CORPUS;

} // namespace GoldenFrames
