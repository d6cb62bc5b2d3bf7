/*
 * Plays the device side of Bulk-Only Transport as a small state machine. A command block wrapper
 * arrives in OnOut and is checked by TakeWrapper; if the host has data to send, awaitingData_
 * makes the next OUT transfers count as data until the announced length is reached. Execute then
 * applies any configured fault, lets Handle work out the answer, and sends data and a status
 * wrapper. A failed command leaves its reason in sense_, which the host fetches with a later
 * REQUEST SENSE.
 */
#include "MassStorageCameraFunction.h"

#include "UsbByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Simulator {
namespace {

using Usb::Bytes;
using MassStorageFault = CameraFaults::MassStorageFault;

constexpr std::uint32_t kWrapperSignature = 0x43425355; // "USBC"
constexpr std::uint32_t kStatusSignature = 0x53425355;  // "USBS"
constexpr std::size_t kWrapperLength = 31;
constexpr std::size_t kStatusLength = 13;
// Bounds what a host can make the camera collect in hostData_, since the length in the wrapper is
// the host's own claim.
constexpr std::uint32_t kMaxDataLength = 1024 * 1024;

constexpr std::uint8_t kPassed = 0;
constexpr std::uint8_t kFailed = 1;
constexpr std::uint8_t kPhaseError = 2;

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kVendorCommand = 0x7A;
constexpr std::uint8_t kModeSwitchAction = 0x05;
constexpr std::size_t kModeSwitchCdbLength = 12;
constexpr std::size_t kSwitchBlockLength = 16;
constexpr std::uint8_t kApplicationMode = 2;

constexpr std::uint8_t kClassRequestOut = 0x21;
constexpr std::uint8_t kClassRequestIn = 0xA1;
constexpr std::uint8_t kMassStorageReset = 0xFF;
constexpr std::uint8_t kGetMaxLun = 0xFE;

constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kVendorSenseKey = 0x09;

// The fixed part of an INQUIRY answer: a direct-access, removable device.
Bytes InquiryData(const std::string& vendor, const std::string& product) {
    Bytes data(36, 0);
    data[1] = 0x80;
    data[2] = 0x02;
    data[3] = 0x02;
    // The additional length counts the bytes after this one: 36 - 5 = 31.
    data[4] = static_cast<std::uint8_t>(data.size() - 5);
    // Fills a fixed-width field: shorter text is padded with spaces, longer text is cut. "KX" in
    // the 8-byte vendor field becomes two letters and six spaces, with no terminating zero.
    const auto text = [&data](std::size_t at, std::size_t width, const std::string& value) {
        std::fill(data.begin() + at, data.begin() + at + width, ' ');
        std::copy_n(value.begin(), std::min(width, value.size()), data.begin() + at);
    };
    text(8, 8, vendor);
    text(16, 16, product);
    text(32, 4, "1.00");
    return data;
}

TraceEntry Entry(const char* event, std::uint8_t code, std::uint32_t tag, std::size_t length,
                 std::string detail = {}) {
    TraceEntry entry;
    entry.event = event;
    entry.code = code;
    entry.transactionId = tag;
    entry.length = static_cast<std::uint32_t>(length);
    entry.detail = std::move(detail);
    return entry;
}

} // namespace

// Held weakly, so this object does not keep the camera alive; each use has to lock the pointer and
// cope with the camera being gone.
MassStorageCameraFunction::MassStorageCameraFunction(std::weak_ptr<SimulatedCamera> camera)
    : camera_(std::move(camera)) {}

Usb::UsbInterfaceInfo MassStorageCameraFunction::Interface() {
    Usb::UsbInterfaceInfo disk;
    disk.interfaceClass = Usb::kClassMassStorage;
    disk.interfaceSubClass = 0x06; // SCSI transparent command set
    disk.interfaceProtocol = 0x50; // Bulk-Only Transport
    disk.endpoints = {{kBulkOut, Usb::kTransferTypeBulk, 512},
                      {kBulkIn, Usb::kTransferTypeBulk, 512}};
    return disk;
}

// A bus reset forgets the unfinished command and also the stored sense.
void MassStorageCameraFunction::OnReset() {
    awaitingData_ = false;
    hostData_.clear();
    sense_ = {};
}

bool MassStorageCameraFunction::OnControl(const Usb::UsbSetup& setup, const Bytes&, Bytes& in) {
    const auto camera = camera_.lock();
    // Drops a half-received command, so the next OUT transfer is read as a wrapper again. Unlike
    // OnReset it keeps sense_, so the host can still ask why the last command failed.
    if (setup.requestType == kClassRequestOut && setup.request == kMassStorageReset) {
        awaitingData_ = false;
        hostData_.clear();
        if (camera) {
            camera->Trace(Entry("bot-reset", 0, 0, 0));
        }
        return true;
    }
    // The answer is the highest unit number, not a count: 0 means one logical unit.
    if (setup.requestType == kClassRequestIn && setup.request == kGetMaxLun) {
        in = {0};
        return true;
    }
    return false;
}

void MassStorageCameraFunction::OnOut(const Bytes& data, SimDeviceContext& device) {
    // In the data phase even bytes that look like a wrapper are data. With 16 bytes announced and
    // 10 received, wanted is 6; if 8 more arrive, the last 2 are dropped.
    if (awaitingData_) {
        const std::size_t wanted = command_.dataLength - hostData_.size();
        hostData_.insert(hostData_.end(), data.begin(),
                         data.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, data.size())));
        if (hostData_.size() == command_.dataLength) {
            awaitingData_ = false;
            Execute(hostData_, device);
            hostData_.clear();
        }
        return;
    }
    TakeWrapper(data, device);
}

void MassStorageCameraFunction::TakeWrapper(const Bytes& wrapper, SimDeviceContext& device) {
    const auto camera = camera_.lock();
    // The size is tested first, because the other tests read at fixed offsets. A command length of
    // 1 to 16 keeps the copy below inside the wrapper, 15 + 16 being exactly 31, and guarantees
    // that cdb[0] exists for the code that follows.
    if (wrapper.size() != kWrapperLength || Usb::GetLe32(wrapper.data()) != kWrapperSignature ||
        wrapper[14] == 0 || wrapper[14] > 16 || Usb::GetLe32(&wrapper[8]) > kMaxDataLength) {
        // Not a command the camera can take: it halts until the host recovers.
        if (camera) {
            camera->Trace(Entry("bot-malformed", 0, 0, wrapper.size(), "command block wrapper"));
        }
        device.Halt(kBulkIn);
        return;
    }
    command_.tag = Usb::GetLe32(&wrapper[4]);
    command_.dataLength = Usb::GetLe32(&wrapper[8]);
    // The top bit of the flags byte gives the direction: set means from the camera to the host.
    command_.dataIn = (wrapper[12] & 0x80) != 0;
    command_.cdb.assign(wrapper.begin() + 15, wrapper.begin() + 15 + wrapper[14]);
    if (camera) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "cdb-length=%u %s", wrapper[14],
                      command_.dataIn ? "in" : "out");
        camera->Trace(
            Entry("scsi-command", command_.cdb[0], command_.tag, command_.dataLength, detail));
    }
    // Only host data that is really announced delays the command; one with length 0 runs at once,
    // whatever its direction bit.
    if (!command_.dataIn && command_.dataLength > 0) {
        awaitingData_ = true;
        hostData_.clear();
        return;
    }
    Execute({}, device);
}

// A status wrapper can say no more than "failed", so the reason is stored for the REQUEST SENSE
// that usually follows.
MassStorageCameraFunction::Answer
MassStorageCameraFunction::CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    sense_ = {key, asc, ascq};
    return {kFailed, {}};
}

MassStorageCameraFunction::Answer
MassStorageCameraFunction::Handle(SimulatedCamera& camera, const Bytes& hostData, bool notReady) {
    const Bytes& cdb = command_.cdb;
    // Handled before the not-ready test and before sense_ is cleared, as either would lose the
    // reason the host is asking for. The answer is the 18-byte fixed format, in which byte 7
    // counts what follows it: 18 - 8 = 10. Once reported, the sense is cleared.
    if (cdb[0] == kRequestSense) {
        Bytes data(18, 0);
        data[0] = 0x70;
        data[2] = sense_[0];
        data[7] = 10;
        data[12] = sense_[1];
        data[13] = sense_[2];
        sense_ = {};
        return {kPassed, data};
    }
    if (notReady) {
        return CheckCondition(kVendorSenseKey, 0x81, 0x83);
    }
    // Any other command starts with a clean slate, so a later REQUEST SENSE speaks of this command
    // and not of an older failure.
    sense_ = {};
    if (cdb[0] == kTestUnitReady) {
        return {};
    }
    if (cdb[0] == kInquiry) {
        return {kPassed, InquiryData(camera.Config().scsiVendor, camera.Config().scsiProduct)};
    }
    if (cdb[0] == kVendorCommand) {
        const bool zeros = std::all_of(cdb.begin() + 2, cdb.end(), [](auto b) { return b == 0; });
        if (cdb.size() != kModeSwitchCdbLength || cdb[1] != kModeSwitchAction || !zeros ||
            hostData.size() != kSwitchBlockLength || hostData[4] != kApplicationMode) {
            return CheckCondition(kIllegalRequest, 0x24, 0x00);
        }
        // Execute still sends the status wrapper for this command after the call returns.
        camera.SwitchMode(CameraMode::Application);
        return {};
    }
    // Sense 0x20 is the SCSI code for an unknown operation; 0x24 above is the one for a bad field
    // in a known command.
    return CheckCondition(kIllegalRequest, 0x20, 0x00);
}

void MassStorageCameraFunction::Execute(const Bytes& hostData, SimDeviceContext& device) {
    const auto camera = camera_.lock();
    if (!camera) {
        return;
    }
    bool notReady = false;
    // REQUEST SENSE neither suffers nor uses up a fault, so a host can read the reason for a
    // failure while more faults are still due.
    const MassStorageFault fault = command_.cdb[0] == kRequestSense
                                       ? MassStorageFault::None
                                       : camera->TakeMassStorageFault(notReady);
    if (fault != MassStorageFault::None) {
        camera->Trace(
            Entry("bot-fault", command_.cdb[0], command_.tag, 0, MassStorageFaultName(fault)));
    }
    // Returning before Handle means the command has no effect at all. With a wrong tag, wrong
    // signature or phase error it is carried out, and just the status wrapper is spoiled.
    if (fault == MassStorageFault::NoAnswer) {
        return;
    }
    if (fault == MassStorageFault::Stall) {
        device.Halt(kBulkIn);
        // The residue is the full length, because the command was not carried out.
        SendStatus(device, command_.dataLength, kFailed, fault);
        return;
    }
    Answer answer = Handle(*camera, hostData, notReady);
    // The residue is what the host asked for but did not get. An INQUIRY for 96 bytes gets 36 and
    // leaves 60; one for 5 bytes has its data cut to 5 and leaves 0.
    std::uint32_t residue = command_.dataLength;
    if (command_.dataIn && command_.dataLength > 0) {
        if (answer.data.size() > command_.dataLength) {
            answer.data.resize(command_.dataLength);
        }
        residue -= static_cast<std::uint32_t>(answer.data.size());
        camera->Trace(Entry("scsi-data-in", command_.cdb[0], command_.tag, answer.data.size()));
        device.Send(kBulkIn, std::move(answer.data));
    } else if (!command_.dataIn) {
        // Host data was received in full before Execute ran, so nothing is left over, even if the
        // command failed.
        residue = 0;
    }
    SendStatus(device, residue, fault == MassStorageFault::PhaseError ? kPhaseError : answer.status,
               fault);
}

void MassStorageCameraFunction::SendStatus(SimDeviceContext& device, std::uint32_t residue,
                                           std::uint8_t status, MassStorageFault fault) {
    Bytes wrapper(kStatusLength, 0);
    // Inverting all bits gives a value that cannot equal the real signature.
    Usb::PutLe32(&wrapper[0],
                 fault == MassStorageFault::WrongSignature ? ~kStatusSignature : kStatusSignature);
    // The tag ties the status to its command. Adding 1 always makes a different tag, as unsigned
    // arithmetic wraps 0xFFFFFFFF to 0.
    Usb::PutLe32(&wrapper[4],
                 fault == MassStorageFault::WrongTag ? command_.tag + 1 : command_.tag);
    Usb::PutLe32(&wrapper[8], residue);
    wrapper[12] = status;
    if (const auto camera = camera_.lock()) {
        camera->Trace(Entry("scsi-status", command_.cdb[0], command_.tag, residue,
                            "status=" + std::to_string(status)));
    }
    device.Send(kBulkIn, std::move(wrapper));
}

} // namespace Simulator
