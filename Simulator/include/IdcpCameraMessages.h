#pragma once

#include "IIdcpCommand.h"
#include "IdbpCommandMessageBody.h"
#include "IdcpCommandCreator.h"
#include "IdcpProtocol.h"
#include "XpSharedPtr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Simulator {

// The camera's IDCP messages as bytes, and the host's messages read back, through the
// camera's own command factory. Any thread may use one instance.
class IdcpCameraMessages {
public:
    using Bytes = std::vector<unsigned char>;
    using Protocols = std::vector<std::pair<ProtocolType, std::uint16_t>>;

    // What the camera speaks: REST-like 1.0 and TCPT 1.
    static Protocols CameraProtocols();

    IdcpCameraMessages();

    Bytes Bye(ByeReason reason);
    Bytes DeviceHello(const Protocols& protocols);
    Bytes Progress(int status, int percent, const std::string& name = "photo",
                   long long totalSize = 1024);
    Bytes Complete(int resultCode);
    Bytes StartTaskResponse(std::uint16_t requestId, int statusCode, int resultCode);
    Bytes CancelTaskResponse(std::uint16_t requestId, int statusCode, int resultCode);
    Bytes Connect(std::uint32_t id, const std::string& host, std::uint16_t port);
    Bytes SendData(std::uint32_t id, const Bytes& data);
    Bytes Disconnect(std::uint32_t id);

    // The host's message as a command; empty when the bytes are not one.
    XpSharedPtr<IIdcpCommand> Decode(const Bytes& message);

    // "Bye", "ProxyHello", "StartTask", "CancelTask", "Notify", "SendData", or "?" for
    // anything else (an empty command included).
    static std::string Name(const IIdcpCommand* command);

private:
    IdcpCommandCreator creator_;
};

} // namespace Simulator
