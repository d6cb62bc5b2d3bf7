/*
 * Builds the camera's side of the IDCP conversation as bytes and decodes what the host sends. Each
 * builder fills a command object, made directly or through the creator's factories, and passes it
 * to Save, which serializes it into a fresh buffer. Decode goes the other way and yields a command
 * object, for which Name gives a short label. Nothing is sent here; the caller carries the bytes.
 */
#include "IdcpCameraMessages.h"

#include "BinaryArchiverByte.h"
#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"
#include "TcptCommands.h"

namespace Simulator {
namespace {

// Used twice over: announced in CameraProtocols and stamped on the REST-like messages built below,
// so the two agree.
constexpr std::uint16_t kRestLike10 = 0x0100;
constexpr std::uint16_t kTcpt1 = 1;

// The serializer writes into bytes through the reference it was given, so the buffer is complete
// once the command has saved itself.
IdcpCameraMessages::Bytes Save(IIdcpCommand& command) {
    IdcpCameraMessages::Bytes bytes;
    BinaryArchiveSerializerByte serializer(bytes);
    command.Save(serializer);
    return bytes;
}

// Shared by the StartTask and CancelTask answers, which differ only in the command type. The
// request ID has to be the one from the host's request, so that the answer can be matched to it.
template <class Response>
IdcpCameraMessages::Bytes TaskResponse(std::uint16_t requestId, int statusCode, int resultCode) {
    Response response;
    response.SetVersion(kRestLike10);
    response.setRequestID(requestId);
    response.SetStatusCodeRaw(statusCode);
    // The phrase follows the status code alone: 200 gives "OK", 400 gives "Refused". The result
    // code is independent, so a request can be answered "OK" and still carry a nonzero result.
    response.SetReasonPhrase(statusCode < 300 ? "OK" : "Refused");
    response.SetResultCode(resultCode);
    return Save(response);
}

} // namespace

// Pairs of protocol type and version, in the form DeviceHello takes.
IdcpCameraMessages::Protocols IdcpCameraMessages::CameraProtocols() {
    return {{PROTOCOL_TYPE_REST_LIKE, kRestLike10}, {PROTOCOL_TYPE_TCPT, kTcpt1}};
}

IdcpCameraMessages::IdcpCameraMessages()
    : creator_(XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)) {}

IdcpCameraMessages::Bytes IdcpCameraMessages::Bye(ByeReason reason) {
    return Save(*creator_.GetIdbpCommandCreator()->CreateByeCommand(reason));
}

// The caller chooses the list, so a hello can also announce something other than CameraProtocols.
IdcpCameraMessages::Bytes IdcpCameraMessages::DeviceHello(const Protocols& protocols) {
    // The factory is asked by type code, and the cast to the concrete command is needed to reach
    // AddSupportedProtocol.
    XpSharedPtr<IdbpDeviceHelloCommand> hello(
        creator_.GetIdbpCommandCreator()->Create(IDBP_COMMAND_TYPE_DEVICE_HELLO),
        XpSharedPtrDetail::tagDynamicCast());
    for (const auto& protocol : protocols) {
        hello->AddSupportedProtocol(protocol.first, protocol.second);
    }
    return Save(*hello);
}

IdcpCameraMessages::Bytes IdcpCameraMessages::Progress(int status, int percent,
                                                       const std::string& name,
                                                       long long totalSize) {
    RestLikeProgressNotificationCommand progress;
    progress.SetVersion(kRestLike10);
    progress.SetName(name.c_str());
    progress.SetStatus(status);
    progress.SetPercent(percent);
    progress.SetTotalSize(totalSize);
    progress.SetEstimatedTime(-1);
    return Save(progress);
}

IdcpCameraMessages::Bytes IdcpCameraMessages::Complete(int resultCode) {
    RestLikeCompleteNotificationCommand complete;
    complete.SetVersion(kRestLike10);
    complete.SetResultCode(resultCode);
    return Save(complete);
}

IdcpCameraMessages::Bytes IdcpCameraMessages::StartTaskResponse(std::uint16_t requestId,
                                                                int statusCode, int resultCode) {
    return TaskResponse<RestLikeStartTaskResponseCommand>(requestId, statusCode, resultCode);
}

IdcpCameraMessages::Bytes IdcpCameraMessages::CancelTaskResponse(std::uint16_t requestId,
                                                                 int statusCode, int resultCode) {
    return TaskResponse<RestLikeCancelTaskResponseCommand>(requestId, statusCode, resultCode);
}

IdcpCameraMessages::Bytes IdcpCameraMessages::Connect(std::uint32_t id, const std::string& host,
                                                      std::uint16_t port) {
    return Save(*creator_.GetTcptCommandCreator()->CreateConnectCommand(id, port, host.c_str()));
}

IdcpCameraMessages::Bytes IdcpCameraMessages::SendData(std::uint32_t id, const Bytes& data) {
    return Save(*creator_.GetTcptCommandCreator()->CreateSendDataCommand(id, data));
}

IdcpCameraMessages::Bytes IdcpCameraMessages::Disconnect(std::uint32_t id) {
    // Made by type code and cast like the device hello, because the connection ID is set on the
    // concrete command.
    XpSharedPtr<TcptDisconnectCommand> disconnect(
        creator_.GetTcptCommandCreator()->Create(TCPT_COMMAND_TYPE_DISCONNECT),
        XpSharedPtrDetail::tagDynamicCast());
    disconnect->SetId(id);
    return Save(*disconnect);
}

// Bytes that cannot be decoded give an empty pointer instead of an exception, whatever was thrown,
// so callers have to test the result before using it.
XpSharedPtr<IIdcpCommand> IdcpCameraMessages::Decode(const Bytes& message) {
    try {
        BinaryArchiveDeserializerByte reader(message);
        return creator_.Create(reader);
    } catch (...) {
        return XpSharedPtr<IIdcpCommand>();
    }
}

// Tells the type by trying casts in turn. A null command fails them all and gives "?", so the
// result of a failed Decode can be passed in directly.
std::string IdcpCameraMessages::Name(const IIdcpCommand* command) {
    if (dynamic_cast<const IdbpByeCommand*>(command) != nullptr) {
        return "Bye";
    }
    if (dynamic_cast<const IdbpProxyHelloCommand*>(command) != nullptr) {
        return "ProxyHello";
    }
    if (dynamic_cast<const RestLikeStartTaskRequestCommand*>(command) != nullptr) {
        return "StartTask";
    }
    if (dynamic_cast<const RestLikeCancelTaskRequestCommand*>(command) != nullptr) {
        return "CancelTask";
    }
    if (dynamic_cast<const TcptNotifyCommand*>(command) != nullptr) {
        return "Notify";
    }
    if (dynamic_cast<const TcptSendDataCommand*>(command) != nullptr) {
        return "SendData";
    }
    return "?";
}

} // namespace Simulator
