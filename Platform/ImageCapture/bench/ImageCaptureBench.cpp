// PTP operations through the image-capture stand-in against the simulated camera on a
// zero-latency link: operations per second with no data phase, and MB/s for IDCP messages
// sent (0x948C + 0x948D) and fetched (0x9488 + 0x9489), over USB/IP on loopback and over
// the in-memory bus.

#include "CameraDevice.h"
#include "InMemoryUsbBackend.h"
#include "SimulatedCamera.h"
#include "UsbByteOrder.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"
#include "support/PtpCommands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using ImageCapture::Bytes;
using ImageCapture::CameraDevice;
using ImageCapture::ImageCaptureResult;
using RunLoop::ThreadRunLoop;

// One application-mode camera on either bus, opened through the stand-in.
class Rig {
public:
    // Each step needs the one before: the camera is plugged in before the bus is listed, and the
    // session is opened on the first device found. A failed opening does not throw but leaves ok()
    // false.
    explicit Rig(bool overUsbIp) {
        Simulator::CameraConfig config;
        config.mode = Simulator::CameraMode::Application;
        camera_ =
            Simulator::SimulatedCamera::Create(config, nullptr, std::make_shared<DroppingPeer>());
        if (overUsbIp) {
            std::string error;
            // Port 0 lets the system choose a free port, so Port() has the real number only after
            // this call.
            server_.Start("127.0.0.1", 0, error);
            camera_->PlugInto(server_);
            backend_ = std::make_unique<Usb::UsbIpBackend>(
                std::vector<Usb::UsbIpServer>{{"127.0.0.1", server_.Port()}});
        } else {
            auto memory = std::make_unique<Usb::InMemoryUsbBackend>();
            camera_->PlugInto(*memory);
            backend_ = std::move(memory);
        }
        std::vector<Usb::UsbDeviceInfo> devices;
        backend_->ListDevices(devices);
        device_ =
            std::make_unique<CameraDevice>(*backend_, devices.at(0), ImageCapture::CameraOptions{});
        std::optional<ImageCaptureResult> opened;
        // The completion is posted to this thread's run loop, so it arrives only while RunFor
        // below runs. If it has not come after 10 seconds, `opened` is still empty and compares
        // unequal to Success.
        device_->RequestOpenSession([&](ImageCaptureResult result) { opened = result; });
        ThreadRunLoop::Current().RunFor(std::chrono::seconds(10),
                                        [&] { return opened.has_value(); });
        ok_ = opened == ImageCaptureResult::Success;
    }
    // The device goes first, since closing its session still needs the backend and the camera. The
    // server stops last, once nothing uses it.
    ~Rig() {
        device_.reset();
        camera_.reset();
        server_.Stop();
    }

    bool ok() const { return ok_; }
    Simulator::SimulatedCamera& camera() { return *camera_; }

    // Runs one PTP operation and waits for it. Gives the response code, or 0 if the operation
    // failed or no completion came in time; `inData`, when given, receives the camera's data
    // phase.
    std::uint16_t Send(Bytes command, const Bytes& outData, Bytes* inData = nullptr) {
        std::optional<std::uint16_t> code;
        device_->RequestSendPtpCommand(
            std::move(command), outData, std::chrono::seconds(10),
            [&](ImageCaptureResult result, const Bytes& response, const Bytes& in) {
                // A PTP container starts with a 4-byte length and a 2-byte type, so the code is at
                // byte 6. A failed operation may have no response to read, hence the check first.
                code = result == ImageCaptureResult::Success ? Usb::GetLe16(&response[6]) : 0;
                if (inData != nullptr) {
                    *inData = in;
                }
            });
        ThreadRunLoop::Current().RunFor(std::chrono::seconds(10), [&] { return code.has_value(); });
        return code.value_or(0);
    }

private:
    // Takes the host's messages without answering, so sending measures one direction.
    class DroppingPeer : public Simulator::IdcpPeer {
    public:
        void OnHostMessage(const Usb::Bytes&, Simulator::IdcpCameraOutbox&) override {}
    };

    Simulator::UsbIpServer server_;
    std::unique_ptr<Usb::UsbBackend> backend_;
    std::shared_ptr<Simulator::SimulatedCamera> camera_;
    std::unique_ptr<CameraDevice> device_;
    bool ok_ = false;
};

void OperationWithoutData(benchmark::State& state) {
    Rig rig(state.range(0) != 0);
    if (!rig.ok()) {
        state.SkipWithError("no camera");
        return;
    }
    for (auto _ : state) {
        // No message is queued, so the camera answers 0xA488. After QueueMessage, as in
        // FetchMessage, the same operation answers 0x2001, the PTP code for OK.
        if (rig.Send(PtpCommand(0x9488, {0}), {}) != 0xA488) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "usbip" : "memory");
}

void SendMessage(benchmark::State& state) {
    Rig rig(state.range(1) != 0);
    const Bytes message(static_cast<std::size_t>(state.range(0)), 0xA5);
    // Built once outside the loop, so that preparing the object info is not timed.
    const Bytes info = MessageObjectInfo(static_cast<std::uint32_t>(message.size()));
    for (auto _ : state) {
        // The object info announces the size and must go before the message itself. If it is
        // refused, the message is not sent.
        if (rig.Send(PtpCommand(0x948C), info) != 0x2001 ||
            rig.Send(PtpCommand(0x948D), message) != 0x2001) {
            state.SkipWithError("send failed");
            break;
        }
    }
    // Counts message bytes only; the object info and the container headers cost time but do not
    // add to the rate.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(state.range(1) != 0 ? "usbip" : "memory");
}

void FetchMessage(benchmark::State& state) {
    Rig rig(state.range(1) != 0);
    const Bytes message(static_cast<std::size_t>(state.range(0)), 0x5A);
    Bytes inData;
    for (auto _ : state) {
        // Queued on each pass so that there is a message to fetch. This happens within the timed
        // loop, so its cost is part of the result.
        rig.camera().QueueMessage(message);
        // 0x9488 comes first, then 0x9489 brings the bytes in its data phase. The size is compared
        // as well, so a short message cannot count as a full one.
        if (rig.Send(PtpCommand(0x9488, {0}), {}) != 0x2001 ||
            rig.Send(PtpCommand(0x9489, {0}), {}, &inData) != 0x2001 ||
            inData.size() != message.size()) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetLabel(state.range(1) != 0 ? "usbip" : "memory");
}

// 1 selects USB/IP and 0 the in-memory bus. Real time is used because much of the work runs on
// other threads while this one waits, which its own CPU time would leave out.
BENCHMARK(OperationWithoutData)->Arg(1)->Arg(0)->UseRealTime();
// The product of three sizes, from 1 KiB to 1 MiB, and two buses gives six runs.
BENCHMARK(SendMessage)->ArgsProduct({{1024, 65536, 1 << 20}, {1, 0}})->UseRealTime();
BENCHMARK(FetchMessage)->ArgsProduct({{1024, 65536, 1 << 20}, {1, 0}})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
