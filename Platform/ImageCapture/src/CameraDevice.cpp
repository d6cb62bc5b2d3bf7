/*
 * Carries out PTP transactions with a still-image camera over one bulk endpoint in each direction.
 * Opening and closing a session run as tasks on the device's worker thread, while a command runs
 * on the thread that sends it; operationMutex_ lets one of them use the link at a time. The path
 * is the same for all three: Transact sends a command and optional data, ReadContainer collects
 * the answer in readBuffer_, and the completion is posted to the run loop of the thread that
 * asked. handleMutex_ guards just the handle and the removal flag, so another thread can cancel a
 * transfer in progress.
 */
#include "CameraDevice.h"

#include "UsbByteOrder.h"
#include "UsbDescriptors.h"

#include <algorithm>

namespace ImageCapture {
namespace {

// A container starts with its length in 4 bytes, its type in 2, its code in 2 and its transaction
// id in 4, little-endian.
constexpr std::size_t kHeaderLength = 12;
// Five parameters of 4 bytes after the header make 32 bytes, the bound for commands and for
// responses alike.
constexpr std::size_t kMaxCommandLength = kHeaderLength + 4 * 5;
// Bounds the length a camera may announce before readBuffer_ is grown to hold it: 16 MiB of
// payload plus the header.
constexpr std::uint32_t kMaxContainerLength = 16 * 1024 * 1024 + kHeaderLength;
constexpr std::size_t kFirstRead = 64 * 1024;
constexpr std::uint16_t kTypeCommand = 1;
constexpr std::uint16_t kTypeData = 2;
constexpr std::uint16_t kTypeResponse = 3;
constexpr std::uint16_t kOpenSession = 0x1002;
constexpr std::uint16_t kCloseSession = 0x1003;
constexpr std::uint16_t kResponseOk = 0x2001;
constexpr std::uint16_t kSessionAlreadyOpen = 0x201E;
constexpr std::uint32_t kSessionId = 1;

// Leaves the transaction id at bytes 8 to 11 zero, because Transact writes the real one. One
// parameter gives a container of 16 bytes, and that total goes into the length field.
Bytes Command(std::uint16_t operation, const std::vector<std::uint32_t>& parameters) {
    Bytes bytes(kHeaderLength + 4 * parameters.size());
    Usb::PutLe32(&bytes[0], static_cast<std::uint32_t>(bytes.size()));
    Usb::PutLe16(&bytes[4], kTypeCommand);
    Usb::PutLe16(&bytes[6], operation);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Usb::PutLe32(&bytes[kHeaderLength + 4 * i], parameters[i]);
    }
    return bytes;
}

// An address of zero means not found, so the caller passes both in as zero. When several endpoints
// match, the last one wins. A stated packet size of zero leaves the caller's value in place, since
// ReadContainer divides by it.
bool FindEndpoints(const Usb::UsbDeviceInfo& info, std::uint8_t& in, std::uint8_t& out,
                   std::uint16_t& packetSize) {
    for (const Usb::UsbInterfaceInfo& interface : info.interfaces) {
        if (interface.interfaceClass != Usb::kClassStillImage) {
            continue;
        }
        for (const Usb::UsbEndpointInfo& endpoint : interface.endpoints) {
            if (endpoint.TransferType() != Usb::kTransferTypeBulk) {
                continue;
            }
            (endpoint.IsIn() ? in : out) = endpoint.address;
            if (endpoint.IsIn() && endpoint.maxPacketSize != 0) {
                packetSize = endpoint.maxPacketSize;
            }
        }
    }
    return in != 0 && out != 0;
}

} // namespace

CameraDevice::CameraDevice(Usb::UsbBackend& backend, Usb::UsbDeviceInfo info, CameraOptions options)
    : backend_(backend), info_(std::move(info)), options_(options),
      workerLoop_(std::make_shared<RunLoop::ThreadRunLoop>()) {
    // The thread holds its own reference to the loop. RunFor returns when its hour is over as
    // well, so it is entered again until the loop reports that it was stopped.
    worker_ = std::thread([loop = workerLoop_] {
        while (loop->RunFor(std::chrono::hours(1)) != RunLoop::ThreadRunLoop::RunResult::Stopped) {
        }
    });
}

// The order matters: the loop is stopped so that the worker takes no further round, the transfer
// in progress is cancelled so that the join need not wait out its time-out, and the connection is
// dropped after the join, when no task can use it.
CameraDevice::~CameraDevice() {
    workerLoop_->Stop();
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        if (handle_) {
            handle_->Cancel();
        }
    }
    worker_.join();
    DropConnection();
}

void CameraDevice::RunOnWorker(std::function<void()> task) {
    workerLoop_->Post(std::move(task));
}

void CameraDevice::RequestOpenSession(SessionCompletion completion) {
    // Taken before the hand-off, because inside the task the current loop would be the worker's.
    auto caller = RunLoop::ThreadRunLoop::CurrentShared();
    RunOnWorker([this, caller, completion = std::move(completion)] {
        std::unique_lock<std::mutex> operation(operationMutex_);
        const ImageCaptureResult result = OpenSession();
        // Released before the completion is posted, so that an operation started from the
        // completion does not wait for this one.
        operation.unlock();
        caller->Post([completion, result] { completion(result); });
    });
}

void CameraDevice::RequestCloseSession(SessionCompletion completion) {
    auto caller = RunLoop::ThreadRunLoop::CurrentShared();
    RunOnWorker([this, caller, completion = std::move(completion)] {
        std::unique_lock<std::mutex> operation(operationMutex_);
        const ImageCaptureResult result = CloseSession();
        operation.unlock();
        caller->Post([completion, result] { completion(result); });
    });
}

// The caller waits for the answer in any case: running the operation here spares the hand-off
// to the device's thread and back for every operation.
void CameraDevice::RequestSendPtpCommand(Bytes command, const Bytes& outData,
                                         std::chrono::milliseconds limit,
                                         CommandCompletion completion) {
    // The clock starts before the wait for operationMutex_, so time spent behind another operation
    // counts against the limit.
    const Clock::time_point deadline = Clock::now() + limit;
    Bytes response;
    Bytes inData;
    // Stands when no session is open; nothing is sent then.
    ImageCaptureResult result = ImageCaptureResult::NotOpen;
    {
        std::lock_guard<std::mutex> operation(operationMutex_);
        if (sessionOpen_) {
            result = Transact(std::move(command), outData, deadline, response, inData);
        }
    }
    // Even an immediate failure is posted and not called from here, so the caller gets its answer
    // once its run loop runs.
    RunLoop::ThreadRunLoop::CurrentShared()->Post([completion = std::move(completion), result,
                                                   response = std::move(response),
                                                   inData = std::move(inData)]() mutable {
        completion(result, response, std::move(inData));
    });
}

// Takes handleMutex_ and not operationMutex_, which the operation to be ended is holding. Without
// a handle there is nothing to cancel, and that includes the part of OpenSession that still works
// on its local handle.
void CameraDevice::RequestYield() {
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (handle_) {
        handle_->Cancel();
    }
}

void CameraDevice::MarkRemoved() {
    std::lock_guard<std::mutex> lock(handleMutex_);
    removed_ = true;
}

bool CameraDevice::IsRemoved() const {
    std::lock_guard<std::mutex> lock(handleMutex_);
    return removed_ || (handle_ && handle_->IsRemoved());
}

// Translates a link result and, for a device that is gone, records the removal on the way.
// MarkRemoved locks handleMutex_, so this must not be called with that mutex held.
ImageCaptureResult CameraDevice::FromUsb(Usb::UsbResult result) {
    switch (result) {
    case Usb::UsbResult::Success:
        return ImageCaptureResult::Success;
    case Usb::UsbResult::Timeout:
        return ImageCaptureResult::Timeout;
    case Usb::UsbResult::Cancelled:
        return ImageCaptureResult::Cancelled;
    case Usb::UsbResult::NoDevice:
    case Usb::UsbResult::NotFound:
        MarkRemoved();
        return ImageCaptureResult::Removed;
    case Usb::UsbResult::Busy:
        return ImageCaptureResult::Busy;
    case Usb::UsbResult::Malformed:
    case Usb::UsbResult::Overflow:
        return ImageCaptureResult::Malformed;
    default:
        return ImageCaptureResult::Failed;
    }
}

// Takes the handle out under the lock but destroys it after the lock is released, so a yield or
// IsRemoved does not wait while it closes. A second call finds no handle and changes nothing.
// Callers hold operationMutex_ or, in the destructor, have joined the worker.
void CameraDevice::DropConnection() {
    std::unique_ptr<Usb::UsbDeviceHandle> handle;
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle = std::move(handle_);
    }
    sessionOpen_ = false;
    carried_.clear();
}

// Prepares the device on a local handle and publishes it as handle_ once the endpoints and the
// configuration are settled; a failure before that closes the local handle on return. A failure
// after it, in the session request, goes through DropConnection.
ImageCaptureResult CameraDevice::OpenSession() {
    if (sessionOpen_) {
        return ImageCaptureResult::AlreadyOpen;
    }
    if (IsRemoved()) {
        return ImageCaptureResult::Removed;
    }
    std::unique_ptr<Usb::UsbDeviceHandle> handle;
    ImageCaptureResult result = FromUsb(backend_.Open(info_.id, handle));
    if (result != ImageCaptureResult::Success) {
        return result;
    }
    Usb::UsbDeviceInfo current;
    // The endpoints and the configuration value come from descriptors read through the open
    // handle, not from the listing kept in info_.
    result = FromUsb(Usb::ReadDeviceInfo(*handle, current, options_.transferTimeoutMs));
    Endpoints endpoints;
    if (result == ImageCaptureResult::Success &&
        !FindEndpoints(current, endpoints.bulkIn, endpoints.bulkOut, endpoints.packetSize)) {
        result = ImageCaptureResult::Malformed;
    }
    if (result == ImageCaptureResult::Success) {
        Usb::UsbSetup setup;
        setup.request = Usb::kRequestSetConfiguration;
        setup.value = current.configurationValue;
        std::size_t actual = 0;
        result = FromUsb(handle->Control(setup, nullptr, actual, options_.transferTimeoutMs));
    }
    if (result != ImageCaptureResult::Success) {
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle_ = std::move(handle);
    }
    endpoints_ = endpoints;
    carried_.clear();
    // The session request takes id 0, so the first command of the caller gets 1. With staleBelow_
    // at zero no id counts as stale.
    nextTransactionId_ = 0;
    staleBelow_ = 0;
    Bytes response;
    Bytes inData;
    // Without a deadline of its own, each transfer is still bounded by transferTimeoutMs.
    result = Transact(Command(kOpenSession, {kSessionId}), {}, Clock::time_point::max(), response,
                      inData);
    if (result == ImageCaptureResult::Success) {
        const std::uint16_t code = Usb::GetLe16(&response[6]);
        // A camera that still has a session from before answers that one is open, and that session
        // is used as it is.
        result = code == kResponseOk || code == kSessionAlreadyOpen ? ImageCaptureResult::Success
                                                                    : ImageCaptureResult::Refused;
    }
    if (result != ImageCaptureResult::Success) {
        DropConnection();
        return result;
    }
    sessionOpen_ = true;
    return result;
}

// The camera's answer is not looked at: the connection is dropped whether it agreed, refused or
// stayed silent, so closing an open session reports success.
ImageCaptureResult CameraDevice::CloseSession() {
    if (!sessionOpen_) {
        return ImageCaptureResult::NotOpen;
    }
    Bytes response;
    Bytes inData;
    Transact(Command(kCloseSession, {}), {}, Clock::time_point::max(), response, inData);
    DropConnection();
    return ImageCaptureResult::Success;
}

// The handle only reads the pieces, so a container goes out without being joined first.
ImageCaptureResult CameraDevice::BulkOut(const Usb::BytesView* pieces, std::size_t count,
                                         Clock::time_point deadline) {
    // Zero means that the deadline has passed, and the transfer is then not started.
    const unsigned timeoutMs = TimeoutFor(deadline);
    if (timeoutMs == 0) {
        return ImageCaptureResult::Timeout;
    }
    const std::size_t length = Usb::TotalLength(pieces, count);
    std::size_t actual = 0;
    const ImageCaptureResult result =
        FromUsb(handle_->BulkOut(endpoints_.bulkOut, pieces, count, actual, timeoutMs));
    // A transfer that reports success but took fewer bytes than the pieces hold counts as a
    // failure, since the camera has just part of the container.
    return result == ImageCaptureResult::Success && actual != length ? ImageCaptureResult::Failed
                                                                     : result;
}

ImageCaptureResult CameraDevice::BulkIn(std::uint8_t* data, std::size_t length, std::size_t& actual,
                                        Clock::time_point deadline) {
    const unsigned timeoutMs = TimeoutFor(deadline);
    if (timeoutMs == 0) {
        return ImageCaptureResult::Timeout;
    }
    return FromUsb(handle_->Bulk(endpoints_.bulkIn, data, length, actual, timeoutMs));
}

// Rounds up, so 0.3 ms left still gives 1 ms and zero means that no time is left. The result is
// capped per transfer: with 5000 ms left and a transfer time-out of 2000, it is 2000.
unsigned CameraDevice::TimeoutFor(Clock::time_point deadline) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0
                     : static_cast<unsigned>(std::min<long long>(
                           left, static_cast<long long>(options_.transferTimeoutMs)));
}

// The bytes land in readBuffer_, which only grows: a read neither allocates nor clears a
// buffer of its own.
ImageCaptureResult CameraDevice::ReadContainer(Clock::time_point deadline, std::size_t& size) {
    const std::size_t packet = endpoints_.packetSize;
    std::size_t actual = 0;
    bool lastFull = false;
    size = 0;
    // These bytes came in where the zero-length packet of the previous container was expected, and
    // they start this one.
    if (!carried_.empty()) {
        GrowReadBuffer(carried_.size());
        std::copy(carried_.begin(), carried_.end(), readBuffer_.begin());
        size = carried_.size();
        carried_.clear();
    } else {
        GrowReadBuffer(kFirstRead);
        for (int attempt = 0; attempt < 2 && size == 0; ++attempt) {
            // a stray zero-length packet is read over once
            const ImageCaptureResult result =
                BulkIn(readBuffer_.data(), kFirstRead, actual, deadline);
            if (result != ImageCaptureResult::Success) {
                return result;
            }
            size = actual;
            // A read that filled its buffer saw no short packet, so a zero-length packet may still
            // be on its way.
            lastFull = actual == kFirstRead;
        }
    }
    // Also catches two empty reads in a row, which leave size at zero.
    if (size < kHeaderLength) {
        return ImageCaptureResult::Malformed;
    }
    const std::uint32_t length = Usb::GetLe32(readBuffer_.data());
    // Bytes beyond the announced length are refused, not kept for the next container.
    if (length < kHeaderLength || length > kMaxContainerLength || size > length) {
        return ImageCaptureResult::Malformed;
    }
    while (size < length) {
        // With packets of 512 bytes, 1000 bytes left ask for 1024, and 1024 bytes left ask for
        // 1536.
        const std::size_t remaining = length - size;
        // Ask for a packet more than what is left when it fills whole packets, so that the
        // camera's zero-length packet ends this read instead of a read of its own.
        const std::size_t want =
            (remaining + packet - 1) / packet * packet + (remaining % packet == 0 ? packet : 0);
        GrowReadBuffer(size + want);
        const ImageCaptureResult result = BulkIn(readBuffer_.data() + size, want, actual, deadline);
        if (result != ImageCaptureResult::Success) {
            return result;
        }
        // An empty read would keep the loop from advancing, and a longer one holds bytes that are
        // not part of this container.
        if (actual == 0 || actual > remaining) {
            return ImageCaptureResult::Malformed;
        }
        size += actual;
        lastFull = actual == want;
    }
    // The loop above asks for more than remains, so it ends with lastFull unset. This read is
    // therefore for a container that filled the first read exactly, 65536 bytes, whose closing
    // zero-length packet has not been taken yet.
    if (length % packet == 0 && lastFull) {
        GrowReadBuffer(size + packet);
        const ImageCaptureResult result =
            BulkIn(readBuffer_.data() + size, packet, actual, deadline);
        if (result != ImageCaptureResult::Success) {
            return result;
        }
        // not a zero-length packet: the next container
        carried_.assign(readBuffer_.begin() + size, readBuffer_.begin() + size + actual);
    }
    return ImageCaptureResult::Success;
}

// Drops what is left of transactions that failed. If transaction 1 timed out, staleBelow_ is 2:
// its late data and response are read over, and the container with id 2 is returned. The rounds
// share one deadline, so old answers cannot extend the operation.
ImageCaptureResult CameraDevice::ReadOwnContainer(Clock::time_point deadline, std::size_t& size) {
    for (;;) {
        const ImageCaptureResult result = ReadContainer(deadline, size);
        if (result != ImageCaptureResult::Success || Usb::GetLe32(&readBuffer_[8]) >= staleBelow_) {
            return result;
        }
    }
}

// Growing may move the storage, so a pointer into the buffer must be taken again after a read.
void CameraDevice::GrowReadBuffer(std::size_t size) {
    if (readBuffer_.size() < size) {
        readBuffer_.resize(size);
    }
}

// Runs one transaction: command, data if there is some to send, then either a response alone or
// data followed by a response. The caller holds operationMutex_. On failure inData is empty and
// response is left as it was.
ImageCaptureResult CameraDevice::Transact(Bytes command, const Bytes& outData,
                                          Clock::time_point deadline, Bytes& response,
                                          Bytes& inData) {
    // Checked before an id is used or a byte is sent, so an invalid container leaves the session
    // as it was. The size test comes first because the field reads after it need a whole header.
    if (command.size() < kHeaderLength || command.size() > kMaxCommandLength ||
        command.size() % 4 != 0 || Usb::GetLe32(command.data()) != command.size() ||
        Usb::GetLe16(&command[4]) != kTypeCommand ||
        outData.size() > kMaxContainerLength - kHeaderLength) {
        return ImageCaptureResult::Malformed;
    }
    if (!handle_) {
        return ImageCaptureResult::NotOpen;
    }
    const std::uint16_t operation = Usb::GetLe16(&command[6]);
    // The id is used up even if the transaction fails, which is what tells a late answer from the
    // answer to the next command.
    const std::uint32_t transactionId = nextTransactionId_++;
    Usb::PutLe32(&command[8], transactionId);
    const Usb::BytesView commandPiece{command.data(), command.size()};
    ImageCaptureResult result = BulkOut(&commandPiece, 1, deadline);
    if (result == ImageCaptureResult::Success && !outData.empty()) {
        std::uint8_t header[kHeaderLength];
        Usb::PutLe32(&header[0], static_cast<std::uint32_t>(kHeaderLength + outData.size()));
        Usb::PutLe16(&header[4], kTypeData);
        Usb::PutLe16(&header[6], operation);
        Usb::PutLe32(&header[8], transactionId);
        // Header and payload go out as one transfer, so they form a single container.
        const Usb::BytesView data[] = {{header, sizeof header}, {outData.data(), outData.size()}};
        result = BulkOut(data, 2, deadline);
    }
    std::size_t size = 0;
    if (result == ImageCaptureResult::Success) {
        result = ReadOwnContainer(deadline, size);
    }
    const std::uint8_t* container = readBuffer_.data();
    if (result == ImageCaptureResult::Success && Usb::GetLe16(&container[4]) == kTypeData) {
        if (Usb::GetLe32(&container[8]) != transactionId) {
            result = ImageCaptureResult::Malformed;
        } else {
            inData.assign(container + kHeaderLength, container + size);
            // The data container already carried this transaction's id, so what follows has to be
            // its response and no stale container is looked for.
            result = ReadContainer(deadline, size);
            container = readBuffer_.data();
        }
    }
    if (result == ImageCaptureResult::Success &&
        (Usb::GetLe16(&container[4]) != kTypeResponse || size > kMaxCommandLength ||
         Usb::GetLe32(&container[8]) != transactionId)) {
        result = ImageCaptureResult::Malformed;
    }
    if (result != ImageCaptureResult::Success) {
        inData.clear();
        carried_.clear();
        // The camera may still answer this transaction; the next one reads over that.
        staleBelow_ = transactionId + 1;
        // A lost camera ends the session. After another failure, such as a time-out, the session
        // stays open and the next command can use it.
        if (result == ImageCaptureResult::Removed) {
            DropConnection();
        }
        return result;
    }
    response.assign(container, container + size);
    return result;
}

} // namespace ImageCapture
