/*
 * Runs one camera session at a time from state kept at file level: the wanted vendor and product
 * pairs, the cameras of the last updating count, and the open device. Initialize creates the
 * lists, SetVidPid and an updating GetDeviceCount fill them, and OpenDevice opens the front
 * camera. The execute calls all go through RunOperation, which builds the request, retries it and
 * copies the answer out. The state has no lock of its own, so callers must serialize their calls.
 */
#include "KoMtpAbstraction.h"

#include "KoConfiguration.h"
#include "KoDeviceLog.h"
#include "KoLogger.h"
#include "KoSingleton.h"

#include <algorithm>
#include <thread>
#include <utility>

using ImageCapture::ImageCaptureResult;

namespace {

// The only response code that makes RunOperation pause and send the same command again.
constexpr std::uint16_t kResponseBusy = 0xA489;
// Must match the length of the setter table in RunOperation, which is indexed by parameter number.
constexpr std::size_t kMaxParameters = 5;

// One camera found by an updating count.
struct deviceProperty {
    std::uint32_t vid = 0;
    std::uint32_t pid = 0;
    XpStringT<char> serial;
    CameraBrowser::Camera camera;
    bool opened = false;
};

// Null before Initialize and after Finalize, which is how the entry points recognise the
// uninitialized state.
std::unique_ptr<std::vector<KoVidPid>> gVidPid;
// Keeps the order of enumeration; only the front entry is ever opened.
std::unique_ptr<std::vector<deviceProperty>> gFoundCameras;
// Set before the session is known to be open, so a non-null pointer alone does not mean opened;
// the front camera's flag does.
std::shared_ptr<CameraDevice> gOpenDevice;
CameraWaitLimits gWaitLimits;

// Appends matching cameras to `found` and returns its whole size, so the size is a count only if
// the vector came in empty. Without a browser nothing is added and the result is no error.
std::size_t rescanForDevices(const std::vector<KoVidPid>& vidPid,
                             std::vector<deviceProperty>& found) {
    std::vector<CameraBrowser::Camera> cameras;
    if (const auto browser = CameraBrowserWrapper::Get()) {
        browser->EnumCamera(cameras, gWaitLimits.enumeration);
    }
    for (const auto& camera : cameras) {
        const bool supported = std::any_of(vidPid.begin(), vidPid.end(), [&](const KoVidPid& v) {
            return v.GetVid() == camera->UsbVendorId() && v.GetPid() == camera->UsbProductId();
        });
        if (supported) {
            found.push_back(deviceProperty{camera->UsbVendorId(), camera->UsbProductId(),
                                           XpStringT<char>(camera->SerialNumber()), camera, false});
        }
    }
    return found.size();
}

// Closes the open session and forgets the device; the first found camera is then closed.
void closeOpenDevice() {
    // Makes the call harmless when nothing is open, so Finalize and an updating count need not
    // check first.
    if (!gOpenDevice) {
        return;
    }
    if (const auto browser = CameraBrowserWrapper::Get()) {
        browser->SetRemovalListener(nullptr);
    }
    gOpenDevice->closeDevice(); // a camera gone meanwhile is closed all the same
    gOpenDevice.reset();
    // The front entry is still the camera that was opened, because an updating count replaces the
    // list only after this has run.
    if (gFoundCameras && !gFoundCameras->empty()) {
        gFoundCameras->front().opened = false;
    }
}

// Results without a case of their own, NotOpen among them, come out as kMtpErrRetryOver.
XpError FromOpenResult(ImageCaptureResult result) {
    switch (result) {
    case ImageCaptureResult::Success:
        return kXpErrSuccess;
    case ImageCaptureResult::Removed:
        return kMtpErrNotOpenForSend;
    case ImageCaptureResult::Busy:
        return kMtpErrDeviceBusy;
    case ImageCaptureResult::AlreadyOpen:
        return kMtpErrAlreadyOpen;
    default:
        return kMtpErrRetryOver;
    }
}

// Sends one command until it is answered or the attempts are used up, and fills `answer` only on
// success. With five attempts, four busy answers followed by a good one succeed on the fifth send,
// while five busy answers give kMtpErrRetryOver.
XpError RunOperation(const KoMtpAbstraction::MtpCmd& command,
                     const std::vector<unsigned char>& outData, std::vector<unsigned char>* inData,
                     KoMtpAbstraction::MtpRsp* answer, bool receive) {
    if (!KoMtpAbstraction::IsOpened() || !gOpenDevice) {
        return kMtpErrNotOpenForSend;
    }
    if (answer == nullptr) {
        return kXpErrMissingArgument;
    }
    // Has to come before the loop below: a sixth parameter would index past the five setters.
    if (command.parameters.size() > kMaxParameters) {
        return kXpErrInvalidData;
    }
    SendPTPCommandPB pb;
    pb.request.setOperationCode(command.operationCode);
    pb.request.setNumberOfParameters(static_cast<std::uint16_t>(command.parameters.size()));
    void (PTPOperationRequest::*const setters[])(std::uint32_t) = {
        &PTPOperationRequest::setParameter1, &PTPOperationRequest::setParameter2,
        &PTPOperationRequest::setParameter3, &PTPOperationRequest::setParameter4,
        &PTPOperationRequest::setParameter5};
    for (std::size_t i = 0; i < command.parameters.size(); ++i) {
        (pb.request.*setters[i])(command.parameters[i]);
    }

    std::uint32_t retryCount = 0;
    std::uint32_t waitMs = 0;
    const KoConfiguration* configuration = KoSingleton<KoConfiguration>::GetInstance();
    // `receive` selects only the retry settings; both directions otherwise take the same path.
    if (receive) {
        configuration->GetMtpRecvRetryParam(retryCount, waitMs);
    } else {
        configuration->GetMtpSendRetryParam(retryCount, waitMs);
    }
    retryCount = std::max<std::uint32_t>(retryCount, 1); // a count of 0 still sends once
    // Every attempt sends the caller's bytes; the operation has ended when sendPTPCommand
    // returns.
    if (!outData.empty()) {
        // For a receive this is the caller's own vector, which is overwritten only after the last
        // send.
        pb.outData = &outData;
    }

    // A busy answer and a send without a readable response both use up one attempt.
    for (std::uint32_t attempts = 1;; ++attempts) {
        const ImageCaptureResult result = gOpenDevice->sendPTPCommand(pb);
        // With the camera gone or the session closed, further attempts cannot succeed, so the
        // remaining ones are not used.
        if (result == ImageCaptureResult::Removed || result == ImageCaptureResult::NotOpen) {
            return kMtpErrNotOpenForSend;
        }
        const bool busy = pb.response && pb.response->responseCode() == kResponseBusy;
        if (pb.response && !busy) {
            break;
        }
        // Tested before the pause, so the last busy answer fails at once instead of sleeping
        // first.
        if (attempts >= retryCount) {
            KoDeviceLog::Log(KoDeviceLog::kError, LOGCAT_MTP, "ExecuteMTPCommandRecv Retry over");
            return kMtpErrRetryOver;
        }
        // Only a busy answer waits; after a missing response the next attempt starts immediately.
        if (busy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    }

    const PTPOperationResponse& response = *pb.response;
    const std::uint32_t parameters[] = {response.parameter1(), response.parameter2(),
                                        response.parameter3(), response.parameter4(),
                                        response.parameter5()};
    answer->operationCode = command.operationCode;
    // Replaces what the caller had there, so a response without parameters empties the vector.
    answer->parameters.assign(parameters, parameters + response.numberOfParameters());
    answer->responseCode = response.responseCode();
    // Without incoming data the caller's vector keeps its contents.
    if (inData != nullptr && !pb.inData.empty()) {
        *inData = std::move(pb.inData);
    }
    // A zero code still counts as an answer: `answer` is already filled and the call succeeds
    // after the yield.
    if (response.responseCode() == 0) {
        KoDeviceLog::Log(KoDeviceLog::kInfo, LOGCAT_MTP, "ExecuteMTPCommandRecv: sendYield");
        gOpenDevice->SendYield();
    }
    return kXpErrSuccess;
}

} // namespace

// Keeps lists that already exist, so a repeated call loses neither the pairs nor an open camera.
XpError KoMtpAbstraction::Initialize() {
    if (!gVidPid) {
        gVidPid = std::make_unique<std::vector<KoVidPid>>();
    }
    if (!gFoundCameras) {
        gFoundCameras = std::make_unique<std::vector<deviceProperty>>();
    }
    return kXpErrSuccess;
}

// Ends any session and returns to the state before Initialize, except that the wait limits stay as
// last set.
XpError KoMtpAbstraction::Finalize() {
    closeOpenDevice();
    gVidPid.reset();
    gFoundCameras.reset();
    return kXpErrSuccess;
}

// Replaces the earlier pairs; the cameras already found stay until the next updating count.
XpError KoMtpAbstraction::SetVidPid(const std::vector<KoVidPid>& vidPid) {
    if (!gVidPid) {
        return kXpErrNotInitialized;
    }
    *gVidPid = vidPid;
    return kXpErrSuccess;
}

// Scans in either case. Without `update` the result is only reported, so the open session and the
// list OpenDevice reads stay as they were.
XpError KoMtpAbstraction::GetDeviceCount(unsigned* count, bool update) {
    if (count == nullptr) {
        return kXpErrMissingArgument;
    }
    if (!gVidPid || !gFoundCameras) {
        return kXpErrNotInitialized;
    }
    std::vector<deviceProperty> found;
    *count = static_cast<unsigned>(rescanForDevices(*gVidPid, found));
    if (update) {
        // The new entries start with `opened` false, so a session kept past this point would be
        // held but reported as closed.
        closeOpenDevice();
        *gFoundCameras = std::move(found);
    }
    return kXpErrSuccess;
}

// Opens the front camera of the last updating count, but only if a fresh scan still finds the same
// vendor, product and serial number.
XpError KoMtpAbstraction::OpenDevice() {
    if (!gFoundCameras) {
        return kXpErrNotInitialized;
    }
    if (gFoundCameras->empty()) {
        return kMtpErrNoDevice;
    }
    deviceProperty& first = gFoundCameras->front();
    if (first.opened) {
        return kMtpErrAlreadyOpen;
    }
    std::vector<deviceProperty> scanned;
    // Scans into a separate vector, so the stored list and the reference `first` stay valid.
    rescanForDevices(
        {KoVidPid(static_cast<std::uint16_t>(first.vid), static_cast<std::uint16_t>(first.pid))},
        scanned);
    const auto same = std::find_if(scanned.begin(), scanned.end(), [&](const deviceProperty& d) {
        return d.vid == first.vid && d.pid == first.pid && d.serial == first.serial;
    });
    if (same == scanned.end()) {
        KoDeviceLog::Log(KoDeviceLog::kError, LOGCAT_MTP, "checkDevice failed (0x%x)",
                         kMtpErrDeviceChanged);
        return kMtpErrDeviceChanged;
    }
    // The handle from the fresh scan is used, so a camera plugged in again since the count is
    // opened through its current object.
    first.camera = same->camera;
    auto device = std::make_shared<CameraDevice>(first.camera, gWaitLimits);
    // Registered before openDevice, so a removal while the session is opening also reaches the
    // device.
    if (const auto browser = CameraBrowserWrapper::Get()) {
        // The browser's thread may still hold the listener while the device is dropped.
        const std::weak_ptr<CameraDevice> watched = device;
        const CameraBrowser::Camera camera = first.camera;
        browser->SetRemovalListener([watched, camera](const CameraBrowser::Camera& removed) {
            const auto device = watched.lock();
            if (device && removed == camera) {
                device->didRemoveDevice();
            }
        });
    }
    // Stored before opening so that closeOpenDevice can undo a failed attempt, listener included.
    gOpenDevice = std::move(device);
    const XpError result = FromOpenResult(gOpenDevice->openDevice());
    if (result != kXpErrSuccess) {
        closeOpenDevice();
        return result;
    }
    first.opened = true;
    return kXpErrSuccess;
}

// Also succeeds for a camera unplugged during the session, since the flag stays set until this
// call.
XpError KoMtpAbstraction::CloseDevice() {
    if (!gFoundCameras) {
        return kXpErrNotInitialized;
    }
    if (!IsOpened()) {
        return kMtpErrNotOpenForClose;
    }
    closeOpenDevice();
    return kXpErrSuccess;
}

// Reads the stored flag, not the connection, so it stays true after an unplug.
bool KoMtpAbstraction::IsOpened() {
    return gFoundCameras && !gFoundCameras->empty() && gFoundCameras->front().opened;
}

// Null data becomes an empty vector, and both mean that no data is sent.
XpError KoMtpAbstraction::ExecuteMTPCommandSend(const MtpCmd& command,
                                                const std::vector<unsigned char>* data,
                                                MtpRsp* response) {
    static const std::vector<unsigned char> kNoData;
    return RunOperation(command, data != nullptr ? *data : kNoData, nullptr, response, false);
}

// `data` serves both ways: bytes it holds on entry are sent, and it is replaced if the camera
// returns data.
XpError KoMtpAbstraction::ExecuteMTPCommandRecv(const MtpCmd& command,
                                                std::vector<unsigned char>* data,
                                                MtpRsp* response) {
    if (data == nullptr) {
        return kXpErrMissingArgument;
    }
    return RunOperation(command, *data, data, response, true);
}

XpError KoMtpAbstraction::ExecuteMTPCommand(const MtpCmd& command, MtpRsp* response) {
    return ExecuteMTPCommandSend(command, nullptr, response);
}

// Reports success without writing to its argument.
XpError KoMtpAbstraction::CheckExclusiveApplications(XpStringT<char>*) {
    return kXpErrSuccess;
}

XpError KoMtpAbstraction::CheckCapabilities(std::list<RequiredComponent>&) {
    return kXpErrSuccess;
}

void KoMtpAbstraction::SetWaitLimits(const CameraWaitLimits& limits) {
    gWaitLimits = limits;
}
