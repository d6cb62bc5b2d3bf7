/*
 * Carries a message to or from the camera in two PTP operations, ObjectInfo first and the object
 * second, and the second runs only when the first was answered with 0x2001. Two kinds of failure
 * come back through one result: an error of the device access layer is passed on unchanged, while
 * a refusal by the camera goes through ConvertToXpError. Both directions must run on the
 * controller's worker, one at a time, because the two operations belong together.
 */
#include "KoMtpController.h"

#include <array>
#include <cstdint>

#include "KoCoreLog.h"
#include "MtpResponseCodes.h"

// One IDCP message travels as one PTP object through the camera's vendor operations.
namespace {

constexpr std::uint16_t kSendObjectInfo = 0x948C;
constexpr std::uint16_t kSendObject = 0x948D;
constexpr std::uint16_t kGetObjectInfo = 0x9488;
constexpr std::uint16_t kGetObject = 0x9489;

constexpr std::uint16_t kResponseOk = 0x2001;
constexpr std::uint16_t kResponseNoMessage = 0xA488;

// StorageID, ObjectFormat and ProtectionStatus come before the size: 4 + 2 + 2 = 8 bytes.
constexpr std::size_t kObjectSizeOffset = 8;

// The PTP ObjectInfo dataset that announces a message: vendor format 0xB481, the file name
// "A", every other field 0 or empty; the size goes into bytes 8 to 11.
constexpr std::array<unsigned char, 60> kObjectInfoTemplate = {
    0x00, 0x00, 0x00, 0x00,       // StorageID
    0x81, 0xB4,                   // ObjectFormat
    0x00, 0x00,                   // ProtectionStatus
    0x00, 0x00, 0x00, 0x00,       // ObjectCompressedSize
    0x00, 0x00,                   // ThumbFormat
    0x00, 0x00, 0x00, 0x00,       // ThumbCompressedSize
    0x00, 0x00, 0x00, 0x00,       // ThumbPixWidth
    0x00, 0x00, 0x00, 0x00,       // ThumbPixHeight
    0x00, 0x00, 0x00, 0x00,       // ImagePixWidth
    0x00, 0x00, 0x00, 0x00,       // ImagePixHeight
    0x00, 0x00, 0x00, 0x00,       // ImageBitDepth
    0x00, 0x00, 0x00, 0x00,       // ParentObject
    0x00, 0x00,                   // AssociationType
    0x00, 0x00, 0x00, 0x00,       // AssociationDesc
    0x00, 0x00, 0x00, 0x00,       // SequenceNumber
    0x02, 0x41, 0x00, 0x00, 0x00, // Filename "A"
    0x00,                         // CaptureDate
    0x00,                         // ModificationDate
    0x00,                         // Keywords
};

// Fills in the size with its lowest byte first, as PTP wants it: a length of 300 (0x12C) puts 2C
// 01 00 00 into bytes 8 to 11. The field has 32 bits, so the length must fit in them.
std::vector<unsigned char> ObjectInfoFor(std::size_t length) {
    std::vector<unsigned char> info(kObjectInfoTemplate.begin(), kObjectInfoTemplate.end());
    const auto size = static_cast<std::uint32_t>(length);
    for (std::size_t i = 0; i < 4; ++i) {
        info[kObjectSizeOffset + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    return info;
}

} // namespace

XpError KoMtpController::DoSendMessage(const std::vector<unsigned char>& message) {
    AssertOnWorkerThread();
    // Returns true only when the transfer worked and the camera accepted it; otherwise `result`
    // holds the reason. The response is judged only after a successful transfer, since a failed
    // one already has its error.
    const auto send = [this](std::uint16_t operation, const std::vector<unsigned char>& data,
                             const char* refusedLine, XpError& result) {
        KoMtpAbstraction::MtpRsp response;
        result = KoMtpAbstraction::ExecuteMTPCommandSend({operation, {}}, &data, &response);
        if (result != kXpErrSuccess || response.responseCode == kResponseOk) {
            return result == kXpErrSuccess;
        }
        KoCoreLog::Core(KoCoreLog::kError, refusedLine, response.operationCode,
                        response.responseCode);
        result = ConvertToXpError(response);
        return false;
    };
    XpError result = kXpErrSuccess;
    // A refused ObjectInfo ends the send, as the camera then expects no object. The second call's
    // return value is not needed: `result` already holds the outcome.
    if (send(kSendObjectInfo, ObjectInfoFor(message.size()),
             "DoSendMesssage: operationCode=0x%x resultCode=0x%x", result)) {
        send(kSendObject, message, "DoSendMessage: operationCode=0x%x resultCode=0x%x", result);
    }
    return result;
}

// "No message waiting" is the everyday answer of an idle camera, so it is not logged.
XpError KoMtpController::DoGetMessage(std::vector<unsigned char>& message) {
    AssertOnWorkerThread();
    // Mirrors `send` above, with the one difference that a waiting-message refusal skips the log
    // but is still converted and returned.
    const auto fetch = [this](std::uint16_t operation, std::vector<unsigned char>& data,
                              XpError& converted) {
        KoMtpAbstraction::MtpRsp response;
        converted = KoMtpAbstraction::ExecuteMTPCommandRecv({operation, {0}}, &data, &response);
        if (converted != kXpErrSuccess || response.responseCode == kResponseOk) {
            return converted == kXpErrSuccess;
        }
        if (response.responseCode != kResponseNoMessage) {
            KoCoreLog::Core(KoCoreLog::kError, "DoGetMessage: operationCode=0x%x resultCode=0x%x",
                            response.operationCode, response.responseCode);
        }
        converted = ConvertToXpError(response);
        return false;
    };
    std::vector<unsigned char> info;
    XpError result = kXpErrSuccess;
    // The content of `info` is not used; the response alone tells whether there is an object to
    // fetch. On an idle camera the 0xA488 answer leaves here as 0xC409, with `message` untouched.
    if (!fetch(kGetObjectInfo, info, result)) {
        return result;
    }
    fetch(kGetObject, message, result);
    return result;
}

// Several codes may share a result: 0x2004 and 0x2006 both become kMtpRspErrInvalidTransaction, so
// a caller who must tell them apart needs the log line written before the conversion.
XpError KoMtpController::ConvertToXpError(const KoMtpAbstraction::MtpRsp& response) const {
    switch (response.responseCode) {
    case kResponseOk:
        return kXpErrSuccess;
    case 0x2003:
        return kMtpRspErrSessionNotOpen;
    case 0x2005:
        return kMtpRspErrNotSupported;
    case 0x2004:
    case 0x2006:
        return kMtpRspErrInvalidTransaction;
    case 0x200B:
        return kMtpRspErrInvalidFormat;
    case 0x200F:
        return kMtpRspErrAccessDenied;
    case 0x2019:
        return kMtpRspErrDeviceBusy;
    case 0x201F:
        return kMtpRspErrCancelled;
    // Needs a case of its own: in the default branch each idle poll would write an error line and
    // look like a general failure.
    case kResponseNoMessage:
        return kMtpRspErrNoMessage;
    case 0xA489:
        return kMtpRspErrCameraBusy;
    case 0xA806:
        return kMtpRspErrVendorA806;
    case 0xA809:
        return kMtpRspErrVendorA809;
    default:
        KoCoreLog::Core(KoCoreLog::kError,
                        "Failed to Convert Error: operationCode=0x%x resultCode=0x%x",
                        response.operationCode, response.responseCode);
        return kMtpRspErrGeneral;
    }
}
