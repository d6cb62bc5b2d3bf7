#include "support/IdcpCameraFrames.h"

Bytes Be16(std::uint16_t value)
{
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes Be32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes TcptHeader(std::uint32_t commandType, std::uint32_t length)
{
    return Concat({{0x00, 0x01, 0x00, 0x01}, Be32(commandType), Be32(length), Bytes(6, 0x00)});
}

Bytes RestLikeFrame(std::uint16_t requestID, const std::string& text)
{
    return Concat({{0x00, 0x02}, Be16(requestID), Be16(static_cast<std::uint16_t>(text.size())),
                   TextBytes(text)});
}

namespace CameraFrames {

const Bytes TCPT_CONNECT = Concat({TcptHeader(1281, 37), Be32(3), Be16(443), Be32(11),
                                   TextBytes("example.com")});
const Bytes TCPT_DISCONNECT = Concat({TcptHeader(1282, 20), Be32(3)});
const Bytes REST_CANCEL_TASK_RESPONSE =
    RestLikeFrame(2, "REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n"
                     "{\"resultCode\":\"0\",\"message\":\"\"}");
const Bytes REST_COMPLETE_NOTIFICATION =
    RestLikeFrame(0, "POST /task/complete REST/1.0\r\nContent-type: application/json\r\n\r\n"
                     "{\"resultCode\":0,\"description\":\"done\",\"auxData\":\"\",\"message\":\"\"}");

const std::vector<GoldenFrames::CorpusEntry> CORPUS{
    {"tcpt-connect.bin", &TCPT_CONNECT},
    {"tcpt-disconnect.bin", &TCPT_DISCONNECT},
    {"rest-cancel-task-response.bin", &REST_CANCEL_TASK_RESPONSE},
    {"rest-complete-notification.bin", &REST_COMPLETE_NOTIFICATION},
};

} // namespace CameraFrames
