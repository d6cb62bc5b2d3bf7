#pragma once

#include "support/IdcpGoldenFrames.h"

#include <vector>

// Messages of the camera's side, byte for byte; each one is also a file of the fuzz corpus.
namespace CameraFrames {

// Connection 3 to example.com, port 443.
extern const Bytes TCPT_CONNECT;
// Connection 3.
extern const Bytes TCPT_DISCONNECT;
// Request identifier 2, status line REST/1.0 200 OK, result 0.
extern const Bytes REST_CANCEL_TASK_RESPONSE;
// Result 0 with a description.
extern const Bytes REST_COMPLETE_NOTIFICATION;

// Every frame above with the name of its corpus file.
extern const std::vector<GoldenFrames::CorpusEntry> CORPUS;

} // namespace CameraFrames
