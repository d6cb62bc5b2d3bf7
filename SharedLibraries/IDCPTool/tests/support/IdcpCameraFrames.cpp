/*
 * Builds the camera-side frames from the shared byte helpers and lists them by address with their
 * corpus file names.
 */
#include "support/IdcpCameraFrames.h"

namespace CameraFrames {

// 37 is the frame's 39 bytes less the two of the protocol type; 11 is the length of the host name
// and must change with it.
const Bytes TCPT_CONNECT =
    Concat({TcptHeader(1281, 37), Be32(3), Be16(443), Be32(11), TextBytes("example.com")});
const Bytes TCPT_DISCONNECT = Concat({TcptHeader(1282, 20), Be32(3)});
const Bytes REST_CANCEL_TASK_RESPONSE =
    RestLikeFrame(2, "REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n"
                     "{\"resultCode\":\"0\",\"message\":\"\"}");
// The result code is a bare number here, but a quoted string in the cancel response.
const Bytes REST_COMPLETE_NOTIFICATION = RestLikeFrame(
    0, "POST /task/complete REST/1.0\r\nContent-type: application/json\r\n\r\n"
       "{\"resultCode\":0,\"description\":\"done\",\"auxData\":\"\",\"message\":\"\"}");

const std::vector<GoldenFrames::CorpusEntry> CORPUS{
    {"tcpt-connect.bin", &TCPT_CONNECT},
    {"tcpt-disconnect.bin", &TCPT_DISCONNECT},
    {"rest-cancel-task-response.bin", &REST_CANCEL_TASK_RESPONSE},
    {"rest-complete-notification.bin", &REST_COMPLETE_NOTIFICATION},
};

} // namespace CameraFrames
