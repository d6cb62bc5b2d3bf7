/*
 * Answers PTP transactions for the camera over bulk endpoints. OnOut cuts the incoming bytes into
 * containers; a command is remembered in operation_, transactionId_ and parameters_, and runs at
 * once or after its data container, depending on the operation. Execute asks the camera for a
 * fault, lets Handle decide the answer, and sends optional data followed by the response, possibly
 * after a delay. Session and announced-object state lives here and is lost on reset, while
 * messages and mode changes belong to the camera.
 */
#include "PtpCameraFunction.h"

#include "UsbByteOrder.h"

#include <cstdio>

namespace Simulator {
namespace {

using Usb::Bytes;

constexpr std::size_t kHeaderLength = 12;
// Payload of up to 16 MiB plus the header; a longer claim is treated as malformed instead of being
// buffered.
constexpr std::uint32_t kMaxContainerLength = 16 * 1024 * 1024 + kHeaderLength;
constexpr std::uint16_t kTypeCommand = 1;
constexpr std::uint16_t kTypeData = 2;
constexpr std::uint16_t kTypeResponse = 3;

constexpr std::uint16_t kOpenSession = 0x1002;
constexpr std::uint16_t kCloseSession = 0x1003;
constexpr std::uint16_t kModeSwitch = 0x9280;
constexpr std::uint16_t kSendObjectInfo = 0x948C;
constexpr std::uint16_t kSendObject = 0x948D;
constexpr std::uint16_t kGetObjectInfo = 0x9488;
constexpr std::uint16_t kGetObject = 0x9489;

constexpr std::uint16_t kOk = 0x2001;
constexpr std::uint16_t kGeneralError = 0x2002;
constexpr std::uint16_t kSessionNotOpen = 0x2003;
constexpr std::uint16_t kNotSupported = 0x2005;
constexpr std::uint16_t kParameterNotSupported = 0x2006;
constexpr std::uint16_t kInvalidFormat = 0x200B;
constexpr std::uint16_t kInvalidParameter = 0x201D;
constexpr std::uint16_t kSessionAlreadyOpen = 0x201E;
constexpr std::uint16_t kNoMessage = 0xA488;
constexpr std::uint16_t kBusy = 0xA489;

constexpr std::uint16_t kVendorObjectFormat = 0xB481;
constexpr std::size_t kObjectInfoLength = 60;
constexpr std::uint32_t kSwitchCommand = 5;
constexpr std::size_t kSwitchBlockLength = 16;
constexpr std::uint8_t kApplicationMode = 2;

// A command container does not say whether data follows, so this has to be known from the
// operation code.
bool TakesHostData(std::uint16_t operation) {
    return operation == kModeSwitch || operation == kSendObjectInfo || operation == kSendObject;
}

Bytes Container(std::uint16_t type, std::uint16_t code, std::uint32_t transactionId,
                const std::vector<std::uint32_t>& parameters, const Bytes& payload) {
    // The length field covers everything: a response with one parameter is 12 + 4 = 16 bytes.
    // Multi-byte fields are little-endian.
    Bytes bytes(kHeaderLength + 4 * parameters.size());
    Usb::PutLe32(&bytes[0], static_cast<std::uint32_t>(bytes.size() + payload.size()));
    Usb::PutLe16(&bytes[4], type);
    Usb::PutLe16(&bytes[6], code);
    Usb::PutLe32(&bytes[8], transactionId);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Usb::PutLe32(&bytes[kHeaderLength + 4 * i], parameters[i]);
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The ObjectInfo the camera gives for its waiting message: only the size matters.
Bytes ObjectInfo(std::uint32_t length) {
    Bytes info(kObjectInfoLength, 0);
    Usb::PutLe16(&info[4], kVendorObjectFormat);
    Usb::PutLe32(&info[8], length);
    // A PTP string: a count of two characters, 'A' and its terminating zero, in two bytes each.
    // They end at offset 57, and the last three zero bytes are three empty strings, which makes
    // 60.
    info[52] = 2;
    info[53] = 'A';
    return info;
}

TraceEntry Entry(const char* event, std::uint16_t code, std::uint32_t transactionId,
                 std::size_t length, std::string detail = {}) {
    TraceEntry entry;
    entry.event = event;
    entry.code = code;
    entry.transactionId = transactionId;
    entry.length = static_cast<std::uint32_t>(length);
    entry.detail = std::move(detail);
    return entry;
}

} // namespace

// The mode decides in Handle which vendor operations are accepted.
PtpCameraFunction::PtpCameraFunction(std::weak_ptr<SimulatedCamera> camera, CameraMode mode)
    : camera_(std::move(camera)), mode_(mode) {}

void PtpCameraFunction::OnReset() {
    stream_.clear();
    // Tells a running TakeContainers that the bytes it still holds are from before the reset.
    ++resets_;
    sessionOpen_ = false;
    awaitingData_ = false;
    announced_ = false;
}

// Whole containers are taken straight from the transfer; only a partial one at its end is
// kept for the rest to come.
void PtpCameraFunction::OnOut(const Bytes& data, SimDeviceContext& device) {
    if (stream_.empty()) {
        TakeContainers(data, device);
        return;
    }
    Bytes joined = std::move(stream_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before
    // TakeContainers may fill it again.
    stream_.clear();
    joined.insert(joined.end(), data.begin(), data.end());
    TakeContainers(joined, device);
}

void PtpCameraFunction::TakeContainers(const Bytes& bytes, SimDeviceContext& device) {
    // Remembered to notice an OnReset that happens while a container is being handled.
    const std::uint64_t resets = resets_;
    std::size_t offset = 0;
    // The subtraction cannot wrap, because offset advances only by lengths already known to fit. A
    // 32-byte container arriving as 20 and 12 bytes leaves the loop with 20 kept, and the second
    // call sees all 32.
    while (bytes.size() - offset >= kHeaderLength) {
        const std::uint32_t length = Usb::GetLe32(&bytes[offset]);
        // A wrong length hides where the next container starts, so the rest of the bytes is
        // dropped. The stream_ buffer is already empty here, and reading starts afresh with the
        // next transfer.
        if (length < kHeaderLength || length > kMaxContainerLength) {
            if (const auto camera = camera_.lock()) {
                camera->Trace(Entry("ptp-malformed", 0, 0, length, "container length"));
            }
            awaitingData_ = false;
            return;
        }
        if (bytes.size() - offset < length) {
            break;
        }
        TakeContainer(&bytes[offset], length, device);
        offset += length;
        if (resets_ != resets) {
            return; // the device was reset: what followed is gone with it
        }
    }
    // Must not run after a reset, or it would put back bytes that OnReset had just discarded.
    stream_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
}

void PtpCameraFunction::TakeContainer(const std::uint8_t* container, std::size_t size,
                                      SimDeviceContext& device) {
    const std::uint16_t type = Usb::GetLe16(&container[4]);
    const std::uint16_t code = Usb::GetLe16(&container[6]);
    const std::uint32_t transactionId = Usb::GetLe32(&container[8]);
    const auto camera = camera_.lock();
    // A command has at most five 4-byte parameters, so 12 to 32 bytes; 24 bytes means three
    // parameters. A new command is accepted even while data is awaited, and replaces the
    // unfinished one.
    if (type == kTypeCommand && size <= kHeaderLength + 4 * 5 && (size - kHeaderLength) % 4 == 0) {
        operation_ = code;
        transactionId_ = transactionId;
        parameters_.clear();
        for (std::size_t offset = kHeaderLength; offset < size; offset += 4) {
            parameters_.push_back(Usb::GetLe32(&container[offset]));
        }
        if (camera) {
            camera->Trace(Entry("ptp-command", code, transactionId, parameters_.size()));
        }
        // Operations with host data wait here, and Execute then runs from the data container
        // instead.
        awaitingData_ = TakesHostData(code);
        if (!awaitingData_) {
            Execute({}, device);
        }
        return;
    }
    // The data has to belong to the remembered command by both transaction and code.
    if (type == kTypeData && awaitingData_ && transactionId == transactionId_ &&
        code == operation_) {
        awaitingData_ = false;
        if (camera) {
            camera->Trace(Entry("ptp-data-out", code, transactionId, size - kHeaderLength));
        }
        Execute(Bytes(container + kHeaderLength, container + size), device);
        return;
    }
    if (camera) {
        camera->Trace(Entry("ptp-malformed", code, transactionId, size, "unexpected container"));
    }
    // An unexpected container also cancels the pending command, so data arriving later for it is
    // refused too.
    awaitingData_ = false;
}

void PtpCameraFunction::Execute(Bytes hostData, SimDeviceContext& device) {
    const auto camera = camera_.lock();
    if (!camera) {
        return;
    }
    std::chrono::microseconds delay(0);
    // Asked once per transaction, after any host data has arrived, so a fault never cuts off the
    // data phase.
    const SimulatedCamera::Fault fault = camera->TakeFault(operation_, delay);
    // Copied because a delayed answer may go out after another command has overwritten the
    // members.
    const std::uint16_t operation = operation_;
    const std::uint32_t transactionId = transactionId_;
    if (fault == SimulatedCamera::Fault::Unplug) {
        camera->Trace(Entry("fault-unplug", operation, transactionId, 0));
        camera->UnplugSoon();
        return;
    }
    if (fault == SimulatedCamera::Fault::NoResponse) {
        camera->Trace(Entry("fault-no-response", operation, transactionId, 0));
        return;
    }
    Answer answer;
    // A busy camera does not reach Handle, so the session and the announced object stay unchanged
    // and the host can repeat the operation. With a zero response the operation is carried out,
    // and its result code alone is replaced.
    if (fault == SimulatedCamera::Fault::Busy) {
        answer.code = kBusy;
        camera->Trace(Entry("fault-busy", operation, transactionId, 0));
    } else {
        answer = Handle(*camera, hostData);
        if (fault == SimulatedCamera::Fault::ZeroResponse) {
            answer.code = 0;
            camera->Trace(Entry("fault-zero-response", operation, transactionId, 0));
        }
    }
    // The transaction is answered as soon as the bytes are in; the camera works on a
    // delivered message afterwards, as its firmware does, so the host is not held by it.
    auto send = [this, &device, operation, transactionId, answer,
                 delivered = answer.deliversHostData ? std::move(hostData) : Bytes()] {
        // Data goes before the response, as PTP requires, and both carry the transaction ID of the
        // command.
        if (answer.hasData) {
            device.Send(kBulkIn, Container(kTypeData, operation, transactionId, {}, answer.data));
        }
        device.Send(kBulkIn,
                    Container(kTypeResponse, answer.code, transactionId, answer.parameters, {}));
        if (const auto camera = camera_.lock()) {
            camera->Trace(Entry("ptp-response", answer.code, transactionId, answer.data.size()));
            if (answer.deliversHostData) {
                camera->DeliverFromHost(delivered);
            }
        }
    };
    // Without a delay the answer is sent before this call returns, and so before the next
    // container of the same transfer is handled.
    if (delay.count() == 0) {
        send();
    } else {
        device.After(delay, send);
    }
}

PtpCameraFunction::Answer PtpCameraFunction::Handle(SimulatedCamera& camera,
                                                    const Bytes& hostData) {
    Answer answer;
    // A missing first parameter reads as 0, which both OpenSession and the mode switch refuse.
    const std::uint32_t first = parameters_.empty() ? 0 : parameters_[0];
    switch (operation_) {
    case kOpenSession:
        // An open session is tested first, so a second OpenSession reports that even with ID 0,
        // and names the session in its parameter. With no session open, ID 0 is invalid.
        answer.code = sessionOpen_ ? kSessionAlreadyOpen : first == 0 ? kInvalidParameter : kOk;
        if (answer.code == kOk) {
            sessionOpen_ = true;
            sessionId_ = first;
        } else if (answer.code == kSessionAlreadyOpen) {
            answer.parameters.push_back(sessionId_);
        }
        return answer;
    case kCloseSession:
        answer.code = sessionOpen_ ? kOk : kSessionNotOpen;
        sessionOpen_ = false;
        return answer;
    default:
        break;
    }
    const bool vendor = operation_ == kModeSwitch || operation_ == kSendObjectInfo ||
                        operation_ == kSendObject || operation_ == kGetObjectInfo ||
                        operation_ == kGetObject;
    // True when both sides agree: the mode switch in MTP mode, or one of the four object
    // operations outside it. GetObject in MTP mode compares true with false and is not supported.
    const bool inMode = (mode_ == CameraMode::Mtp) == (operation_ == kModeSwitch);
    if (!vendor || !inMode) {
        answer.code = kNotSupported;
        return answer;
    }
    // Checked after support, so an operation that the mode lacks is reported as unsupported even
    // without a session.
    if (!sessionOpen_) {
        answer.code = kSessionNotOpen;
        return answer;
    }
    switch (operation_) {
    case kModeSwitch:
        // The size is compared before byte 4 is read, since the block comes from the host and may
        // be empty.
        if (first != kSwitchCommand || hostData.size() != kSwitchBlockLength ||
            hostData[4] != kApplicationMode) {
            answer.code = kParameterNotSupported;
        } else {
            camera.SwitchMode(CameraMode::Application);
        }
        return answer;
    case kSendObjectInfo:
        // The length test keeps the reads at offsets 4 and 8 inside the data. A refused ObjectInfo
        // leaves an earlier announcement standing.
        if (hostData.size() < kObjectInfoLength) {
            answer.code = kGeneralError;
        } else if (Usb::GetLe16(&hostData[4]) != kVendorObjectFormat) {
            answer.code = kInvalidFormat;
        } else {
            announced_ = true;
            announcedLength_ = Usb::GetLe32(&hostData[8]);
        }
        return answer;
    case kSendObject:
        // The object has to be exactly as long as the preceding ObjectInfo said. Its content is
        // not examined here; Execute delivers it after the response.
        if (!announced_ || hostData.size() != announcedLength_) {
            answer.code = kGeneralError;
        } else {
            answer.deliversHostData = true;
        }
        // An announcement serves one SendObject, successful or not, so the host has to send a new
        // ObjectInfo before trying again.
        announced_ = false;
        return answer;
    case kGetObjectInfo: {
        std::uint32_t length = 0;
        // Looks at the waiting message without taking it, so the host can ask for its size and
        // then fetch it with GetObject, which removes it.
        if (camera.PeekMessage(length)) {
            answer.data = ObjectInfo(length);
            answer.hasData = true;
        } else {
            answer.code = kNoMessage;
        }
        return answer;
    }
    default: // kGetObject
        answer.hasData = camera.PopMessage(answer.data);
        answer.code = answer.hasData ? kOk : kNoMessage;
        return answer;
    }
}

} // namespace Simulator
