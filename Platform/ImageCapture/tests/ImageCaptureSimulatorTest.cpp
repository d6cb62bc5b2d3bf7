/*
 * Drives the browser and its cameras end to end against simulated cameras served over USB/IP on
 * the loopback address. The fixture plugs cameras into the server, browses them through the
 * backend and runs the test thread's loop until the expected callbacks have come. Requests are
 * asynchronous, so Wait and Send turn each into a plain return value by running that same loop.
 * Faults are set on the simulated camera after the session is open, so they hit the operation
 * under test and not the opening. The shared trace shows what reached the camera.
 */
#include "DeviceBrowser.h"
#include "SimTrace.h"
#include "SimulatedCamera.h"
#include "UsbByteOrder.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"
#include "support/PtpCommands.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ImageCapture::Bytes;
using ImageCapture::CameraDevice;
using ImageCapture::ImageCaptureResult;
using RunLoop::ThreadRunLoop;
using Simulator::CameraConfig;
using Simulator::CameraFaults;
using Simulator::CameraMode;
using Simulator::SimulatedCamera;

// Bounds each wait on the run loop and is the default limit of a command. It is well above the
// default transfer time-out of 2 seconds, so a stuck transfer ends before the wait does.
constexpr auto kBound = std::chrono::seconds(10);

// What the browser reported, in order, on the test thread's run loop.
class RecordingDelegate : public ImageCapture::DeviceBrowserDelegate {
public:
    void DidAddDevice(const std::shared_ptr<CameraDevice>& device, bool) override {
        present.push_back(device);
        events.push_back("add " + device->SerialNumber());
    }
    void DidRemoveDevice(const std::shared_ptr<CameraDevice>& device, bool) override {
        // Compares pointers, not serial numbers, so a camera that came back as a new object is not
        // erased along with its old one.
        present.erase(std::remove(present.begin(), present.end(), device), present.end());
        events.push_back("remove " + device->SerialNumber());
    }
    void DidEnumerateLocalDevices() override { events.push_back("enumerated"); }

    std::vector<std::shared_ptr<CameraDevice>> present;
    std::vector<std::string> events;
};

// The defaults stand when no answer came in time. A code of zero can also be a real answer, so
// result is what tells the two apart.
struct PtpAnswer {
    ImageCaptureResult result = ImageCaptureResult::Failed;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    Bytes inData;
};

// Gives neighbouring bytes different values, so a lost, doubled or shifted byte shows in a
// comparison. It starts 3, 10, 17 and wraps at a byte: index 36 gives 255 and index 37 gives 6.
Bytes Message(std::size_t length) {
    Bytes message(length);
    for (std::size_t i = 0; i < length; ++i) {
        message[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return message;
}

// The block that the mode switch test sends with operation 0x9280: 16 bytes, zero except for a 2
// at offset 4.
Bytes SwitchBlock() {
    Bytes block(16, 0);
    block[4] = 2;
    return block;
}

class ImageCaptureSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace_ = std::make_shared<Simulator::SimTrace>();
        server_ = std::make_unique<Simulator::UsbIpServer>(trace_);
        std::string error;
        // Port 0 lets the system pick a free port, which is then read back for the backend, so
        // runs side by side do not collide.
        ASSERT_TRUE(server_->Start("127.0.0.1", 0, error)) << error;
        backend_ = std::make_unique<Usb::UsbIpBackend>(
            std::vector<Usb::UsbIpServer>{{"127.0.0.1", server_->Port()}});
    }
    // The browser goes first, because its thread lists the bus through the backend and the server
    // until it is joined.
    void TearDown() override {
        browser_.reset();
        cameras_.clear();
        server_->Stop();
    }

    std::shared_ptr<SimulatedCamera> Plug(CameraConfig config) {
        auto camera = SimulatedCamera::Create(config, trace_);
        camera->PlugInto(*server_);
        // Kept here so that the simulated camera lives until the teardown even when the test
        // ignores the returned pointer.
        cameras_.push_back(camera);
        return camera;
    }
    std::shared_ptr<SimulatedCamera> PlugApplicationCamera(const std::string& serial = "KX1") {
        CameraConfig config;
        config.serialNumber = serial;
        config.mode = CameraMode::Application;
        return Plug(config);
    }

    void Browse(unsigned transferTimeoutMs = 2000) {
        ImageCapture::BrowserOptions options;
        // A short interval, so that plugging and unplugging are noticed within a few milliseconds.
        options.pollIntervalMs = 10;
        options.camera.transferTimeoutMs = transferTimeoutMs;
        browser_ = std::make_unique<ImageCapture::DeviceBrowser>(*backend_, options);
        // Callbacks are posted to the test thread's own loop. They arrive just while a test runs
        // that loop, so delegate_ needs no lock.
        browser_->Start(&delegate_, ThreadRunLoop::CurrentShared());
    }
    // Runs the test thread's loop until the browser has reported `count` cameras.
    bool WaitForCameras(std::size_t count) {
        // HasEnumerated turns true before the posted callbacks have run, so the recorded event is
        // awaited too. Without it, waiting for zero cameras could succeed before a camera already
        // found was reported. A second "enumerated" event would fail the wait.
        return ThreadRunLoop::Current().RunFor(kBound, [&] {
            return browser_->HasEnumerated() && delegate_.present.size() == count &&
                   std::count(delegate_.events.begin(), delegate_.events.end(), "enumerated") == 1;
        }) == ThreadRunLoop::RunResult::Done;
    }
    std::shared_ptr<CameraDevice> OnlyCamera() {
        // A fatal assertion needs a function that returns void, so this records the failure and
        // the caller checks the pointer.
        EXPECT_TRUE(WaitForCameras(1));
        return delegate_.present.empty() ? nullptr : delegate_.present.front();
    }

    // The only camera, browsed with this transfer time-out, with its session open; null when
    // that failed.
    std::shared_ptr<CameraDevice> OpenOnlyCamera(unsigned transferTimeoutMs) {
        Browse(transferTimeoutMs);
        auto camera = OnlyCamera();
        if (!camera || Open(*camera) != ImageCaptureResult::Success) {
            ADD_FAILURE() << "no camera with an open session";
            return nullptr;
        }
        return camera;
    }

    // Starts a request and runs the loop until its completion has stored a result. The completion
    // comes on this same thread, so a plain local can hold it. When the bound passes first, the
    // result is Failed.
    static ImageCaptureResult
    Wait(const std::function<void(CameraDevice::SessionCompletion)>& start) {
        std::optional<ImageCaptureResult> result;
        start([&](ImageCaptureResult r) { result = r; });
        ThreadRunLoop::Current().RunFor(kBound, [&] { return result.has_value(); });
        return result.value_or(ImageCaptureResult::Failed);
    }
    static ImageCaptureResult Open(CameraDevice& camera) {
        return Wait([&](auto done) { camera.RequestOpenSession(done); });
    }
    static ImageCaptureResult Close(CameraDevice& camera) {
        return Wait([&](auto done) { camera.RequestCloseSession(done); });
    }
    static PtpAnswer Send(CameraDevice& camera, Bytes command, const Bytes& outData = {},
                          std::chrono::milliseconds limit = kBound) {
        std::optional<PtpAnswer> answer;
        camera.RequestSendPtpCommand(
            std::move(command), outData, limit,
            [&](ImageCaptureResult result, const Bytes& response, const Bytes& inData) {
                PtpAnswer got;
                got.result = result;
                // A failed operation delivers an empty response, and code and id then stay zero.
                // The code of a real response is at offset 6 and its transaction id at offset 8.
                if (response.size() >= 12) {
                    got.code = Usb::GetLe16(&response[6]);
                    got.transactionId = Usb::GetLe32(&response[8]);
                }
                got.inData = inData;
                answer = got;
            });
        ThreadRunLoop::Current().RunFor(kBound, [&] { return answer.has_value(); });
        return answer.value_or(PtpAnswer{});
    }

    std::shared_ptr<Simulator::SimTrace> trace_;
    std::unique_ptr<Simulator::UsbIpServer> server_;
    std::unique_ptr<Usb::UsbIpBackend> backend_;
    std::vector<std::shared_ptr<SimulatedCamera>> cameras_;
    // Declared after backend_ and so destroyed before it, because the devices recorded here were
    // built on that backend.
    RecordingDelegate delegate_;
    std::unique_ptr<ImageCapture::DeviceBrowser> browser_;
};

TEST_F(ImageCaptureSimulatorTest, EnumeratesOneThenTwoCamerasWithTheirIdentifiers) {
    CameraConfig first;
    first.serialNumber = "KX-FIRST";
    Plug(first);
    Browse();
    ASSERT_TRUE(WaitForCameras(1));
    // The default configuration shows product id 0x0101, and application mode shows 0x0103 further
    // down.
    EXPECT_EQ(0x3A10, delegate_.present[0]->UsbVendorId());
    EXPECT_EQ(0x0101, delegate_.present[0]->UsbProductId());
    EXPECT_EQ("KX-FIRST", delegate_.present[0]->SerialNumber());

    CameraConfig second;
    second.serialNumber = "KX-SECOND";
    second.mode = CameraMode::Application;
    Plug(second);
    ASSERT_TRUE(WaitForCameras(2));
    EXPECT_EQ("KX-SECOND", delegate_.present[1]->SerialNumber());
    EXPECT_EQ(0x0103, delegate_.present[1]->UsbProductId());
    // The exact list also shows that the first camera came before the end of enumeration, and that
    // the later one did not cause a second "enumerated".
    EXPECT_EQ((std::vector<std::string>{"add KX-FIRST", "enumerated", "add KX-SECOND"}),
              delegate_.events);
}

TEST_F(ImageCaptureSimulatorTest, AnEmptyBusEnumeratesWithNoCamera) {
    Browse();
    EXPECT_TRUE(WaitForCameras(0));
}

// Follows the transaction ids of one session: opening takes 0, so the two commands get 1 and 2.
TEST_F(ImageCaptureSimulatorTest, SessionNumbersTransactionsFromZeroAndRefusesASecondOpen) {
    PlugApplicationCamera();
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(ImageCaptureResult::NotOpen, Send(*camera, PtpCommand(0x9488, {0})).result);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    EXPECT_EQ(ImageCaptureResult::AlreadyOpen, Open(*camera));
    EXPECT_EQ(1u, Send(*camera, PtpCommand(0x9488, {0})).transactionId);
    EXPECT_EQ(2u, Send(*camera, PtpCommand(0x9488, {0})).transactionId);
    ASSERT_EQ(ImageCaptureResult::Success, Close(*camera));
    EXPECT_EQ(ImageCaptureResult::NotOpen, Close(*camera));

    const auto commands = trace_->Entries("ptp-command");
    // Open, two commands and close make four. The command before the session, the second open and
    // the second close were turned away by CameraDevice and did not reach the camera.
    ASSERT_EQ(4u, commands.size());
    EXPECT_EQ(0x1002, commands[0].code);
    EXPECT_EQ(0u, commands[0].transactionId);
    EXPECT_EQ(0x1003, commands[3].code);
    // Reopened, the session counts from zero again.
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    EXPECT_EQ(1u, Send(*camera, PtpCommand(0x9488, {0})).transactionId);
}

// One IDCP message out through 0x948C and 0x948D and back through 0x9488 and 0x9489 from the
// echoing peer: data in each direction, lengths around the packet size and the first read.
TEST_F(ImageCaptureSimulatorTest, MessagesOfEveryLengthTravelBothWays) {
    PlugApplicationCamera();
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    // The 12-byte header turns 499, 500 and 501 into containers of 511, 512 and 513 bytes. 65524
    // becomes 65536, exactly the first read, where the closing zero-length packet takes a read of
    // its own. The longer ones need further reads to complete.
    const std::size_t lengths[] = {1, 499, 500, 501, 1012, 65524, 65536, 65537, 300000};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const Bytes message = Message(length);
        // A message goes out in two operations: the first announces its length, the second carries
        // its bytes.
        const PtpAnswer info = Send(*camera, PtpCommand(0x948C),
                                    MessageObjectInfo(static_cast<std::uint32_t>(length)));
        ASSERT_EQ(ImageCaptureResult::Success, info.result);
        EXPECT_EQ(0x2001, info.code);
        EXPECT_TRUE(info.inData.empty());
        const PtpAnswer sent = Send(*camera, PtpCommand(0x948D), message);
        EXPECT_EQ(0x2001, sent.code);

        const PtpAnswer waiting = Send(*camera, PtpCommand(0x9488, {0}));
        ASSERT_EQ(ImageCaptureResult::Success, waiting.result);
        EXPECT_EQ(0x2001, waiting.code);
        // The answer describes the waiting message in 60 bytes, with its length at offset 8,
        // before the message itself is fetched.
        ASSERT_EQ(60u, waiting.inData.size());
        EXPECT_EQ(length, Usb::GetLe32(&waiting.inData[8]));
        const PtpAnswer fetched = Send(*camera, PtpCommand(0x9489, {0}));
        ASSERT_EQ(ImageCaptureResult::Success, fetched.result);
        EXPECT_EQ(0x2001, fetched.code);
        EXPECT_EQ(message, fetched.inData);
    }
}

// One operation sent in a given mode and session state, with the response code it must get. An
// empty outData sends no data container.
struct OperationCase {
    const char* name;
    CameraMode mode;
    bool openSession;
    std::uint16_t operation;
    std::vector<std::uint32_t> parameters;
    Bytes outData;
    std::uint16_t expectedCode;
};

class OperationAnswerTest : public ImageCaptureSimulatorTest,
                            public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationAnswerTest, CameraAnswersWithItsCode) {
    const OperationCase& c = GetParam();
    CameraConfig config;
    config.mode = c.mode;
    Plug(config);
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    // The close goes through Send and not through Close, so CameraDevice still counts its session
    // as open and passes the next command on instead of returning NotOpen.
    if (!c.openSession) {
        // A session closed by the camera's own CloseSession leaves the connection up.
        ASSERT_EQ(0x2001, Send(*camera, PtpCommand(0x1003)).code);
    }
    const PtpAnswer answer = Send(*camera, PtpCommand(c.operation, c.parameters), c.outData);
    // An error code from the camera is still a completed transaction, so the result is Success and
    // the refusal shows in the code alone.
    ASSERT_EQ(ImageCaptureResult::Success, answer.result);
    EXPECT_EQ(c.expectedCode, answer.code);
    EXPECT_TRUE(answer.inData.empty());
}

// An operation foreign to the mode gets 0x2005, just like an unknown one: 0x9280 in application
// mode and 0x9488 in MTP mode. The short block is one byte below the 16 of SwitchBlock. The case
// name becomes part of the test name, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationAnswerTest,
    ::testing::Values(
        OperationCase{"NothingWaiting", CameraMode::Application, true, 0x9488, {0}, {}, 0xA488},
        OperationCase{"NothingToFetch", CameraMode::Application, true, 0x9489, {0}, {}, 0xA488},
        OperationCase{
            "ObjectWithoutInfo", CameraMode::Application, true, 0x948D, {}, Bytes(8), 0x2002},
        OperationCase{
            "InfoOfOtherFormat", CameraMode::Application, true, 0x948C, {}, Bytes(60), 0x200B},
        OperationCase{"NoSession", CameraMode::Application, false, 0x9488, {0}, {}, 0x2003},
        OperationCase{"SwitchInApplicationMode",
                      CameraMode::Application,
                      true,
                      0x9280,
                      {5},
                      SwitchBlock(),
                      0x2005},
        OperationCase{"IdcpInMtpMode", CameraMode::Mtp, true, 0x9488, {0}, {}, 0x2005},
        OperationCase{
            "SwitchOtherCommand", CameraMode::Mtp, true, 0x9280, {4}, SwitchBlock(), 0x2006},
        OperationCase{"SwitchShortBlock", CameraMode::Mtp, true, 0x9280, {5}, Bytes(15), 0x2006},
        OperationCase{"UnknownOperation", CameraMode::Mtp, true, 0x1234, {}, {}, 0x2005}),
    [](const auto& info) { return info.param.name; });

TEST_F(ImageCaptureSimulatorTest, BusyAndZeroAnswersReachTheCallerAsResponses) {
    const auto simulated = PlugApplicationCamera();
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    // The faults are used up in order: two busy answers, then one with code zero, after which the
    // camera answers normally again. Four equal commands therefore see 0xA489 twice, 0x0000 and
    // 0xA488.
    CameraFaults faults;
    faults.busyAnswers = 2;
    faults.zeroResponses = 1;
    simulated->SetFaults(faults);
    EXPECT_EQ(0xA489, Send(*camera, PtpCommand(0x9488, {0})).code);
    EXPECT_EQ(0xA489, Send(*camera, PtpCommand(0x9488, {0})).code);
    EXPECT_EQ(0x0000, Send(*camera, PtpCommand(0x9488, {0})).code);
    EXPECT_EQ(0xA488, Send(*camera, PtpCommand(0x9488, {0})).code);
}

TEST_F(ImageCaptureSimulatorTest, ABusyFetchKeepsTheMessageForTheNextOne) {
    const auto simulated = PlugApplicationCamera();
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    simulated->QueueMessage(Message(40));
    CameraFaults faults;
    // Limits the fault to the fetch. Otherwise the 0x9488 sent first would use up the single busy
    // answer.
    faults.operation = 0x9489;
    faults.busyAnswers = 1;
    simulated->SetFaults(faults);
    EXPECT_EQ(0x2001, Send(*camera, PtpCommand(0x9488, {0})).code);
    const PtpAnswer busy = Send(*camera, PtpCommand(0x9489, {0}));
    EXPECT_EQ(0xA489, busy.code);
    EXPECT_TRUE(busy.inData.empty());
    // The refused fetch did not consume the message, so the same 40 bytes come now.
    EXPECT_EQ(Message(40), Send(*camera, PtpCommand(0x9489, {0})).inData);
}

TEST_F(ImageCaptureSimulatorTest, AMissingResponseEndsInTimeoutAndTheNextOperationWorks) {
    const auto simulated = PlugApplicationCamera();
    // A transfer time-out of 200 ms, far below the 10 seconds that Send allows, so the missing
    // response ends the read early.
    const auto camera = OpenOnlyCamera(200);
    ASSERT_TRUE(camera);
    CameraFaults faults;
    faults.missingResponses = 1;
    simulated->SetFaults(faults);
    EXPECT_EQ(ImageCaptureResult::Timeout, Send(*camera, PtpCommand(0x9488, {0})).result);
    // Sent without opening again: a time-out leaves the session and the connection in place.
    const PtpAnswer next = Send(*camera, PtpCommand(0x9488, {0}));
    EXPECT_EQ(ImageCaptureResult::Success, next.result);
    EXPECT_EQ(0xA488, next.code);
}

// Two ways to run out of time; each case makes one of the bounds short and leaves the other long.
struct RanOutCase {
    const char* name;
    unsigned transferTimeoutMs;
    std::chrono::milliseconds limit;
};

class RanOutTest : public ImageCaptureSimulatorTest,
                   public ::testing::WithParamInterface<RanOutCase> {};

// The camera still answers an operation that ran out of time, by its own limit or by the
// transfer time-out; the next operation reads that answer over and gets its own.
TEST_P(RanOutTest, AnAnswerAfterItsOperationRanOutIsReadOverByTheNext) {
    const auto simulated = PlugApplicationCamera();
    const auto camera = OpenOnlyCamera(GetParam().transferTimeoutMs);
    ASSERT_TRUE(camera);
    CameraFaults late;
    // Longer than the 50 ms at which either case gives up, so the answer comes after the operation
    // has ended.
    late.delayPerTransactionMs = 200;
    simulated->SetFaults(late);
    // Counted before the command is sent, so the response to opening the session is not taken for
    // the late one.
    const std::size_t answered = trace_->Entries("ptp-response").size();
    EXPECT_EQ(ImageCaptureResult::Timeout,
              Send(*camera, PtpCommand(0x9488, {0}), {}, GetParam().limit).result);
    // Cleared so that the next command is not delayed as well.
    simulated->SetFaults(CameraFaults());
    const auto lateAnswerSent = [&] { return trace_->Entries("ptp-response").size() > answered; };
    // Waits up to 200 times 5 ms, one second in all, until the late answer has been sent. The next
    // command then finds it ahead of its own, which is the situation to be tested.
    for (int i = 0; i < 200 && !lateAnswerSent(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(lateAnswerSent());
    const PtpAnswer next = Send(*camera, PtpCommand(0x9488, {0}));
    EXPECT_EQ(ImageCaptureResult::Success, next.result);
    EXPECT_EQ(0xA488, next.code);
    // Opening took 0 and the timed-out command 1. An answer with id 1 here would be the late one.
    EXPECT_EQ(2u, next.transactionId);
}

// The transfer gets the smaller of the two bounds: 50 of 50 and 2000 ms in the first case, 50 of
// 10000 and 50 ms in the second.
INSTANTIATE_TEST_SUITE_P(RanOut, RanOutTest,
                         ::testing::Values(RanOutCase{"OperationLimit", 2000,
                                                      std::chrono::milliseconds(50)},
                                           RanOutCase{"TransferTimeout", 50, kBound}),
                         [](const auto& info) { return info.param.name; });

// A delayed answer and a slow link hold the operation past a short bound; the bound ends it.
TEST_F(ImageCaptureSimulatorTest, DelayAndLinkSpeedHoldTheAnswer) {
    struct Case {
        const char* name;
        CameraFaults faults;
        std::size_t messageLength;
    };
    CameraFaults delayed;
    delayed.delayPerTransactionMs = 5000;
    CameraFaults slow;
    slow.linkBytesPerSecond = 1000;
    // At 1000 bytes per second a message of 20000 bytes takes about 20 seconds, and the other case
    // holds its answer for 5. Both are far above the 100 ms transfer time-out set below.
    const Case cases[] = {{"delay per transaction", delayed, 10}, {"link speed", slow, 20000}};
    Browse(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the serial number, so the recorded events tell the two cameras
        // apart.
        const auto simulated = PlugApplicationCamera(c.name);
        ASSERT_TRUE(WaitForCameras(1));
        const auto camera = delegate_.present[0];
        ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
        simulated->QueueMessage(Message(c.messageLength));
        simulated->SetFaults(c.faults);
        EXPECT_EQ(ImageCaptureResult::Timeout, Send(*camera, PtpCommand(0x9489, {0})).result);
        // The camera has to be gone before the next round, which waits for exactly one camera and
        // takes the first in the list. One browser serves both rounds.
        simulated->Unplug();
        ASSERT_TRUE(WaitForCameras(0));
    }
}

TEST_F(ImageCaptureSimulatorTest, UnplugDuringATransactionEndsItAtOnce) {
    const auto simulated = PlugApplicationCamera();
    // A time-out far beyond the test's bound: only the removal can end the operation.
    Browse(60000);
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    CameraFaults faults;
    faults.unplugDuringTransaction = true;
    simulated->SetFaults(faults);
    // Running into the 10-second limit of Send would give Timeout, so Removed shows that the
    // unplugging ended the transfer.
    EXPECT_EQ(ImageCaptureResult::Removed, Send(*camera, PtpCommand(0x9488, {0})).result);
    EXPECT_TRUE(WaitForCameras(0));
    EXPECT_EQ("remove KX1", delegate_.events.back());
    // The object stays marked as removed, so opening it fails before the backend is asked.
    EXPECT_EQ(ImageCaptureResult::Removed, Open(*camera));
}

TEST_F(ImageCaptureSimulatorTest, ModeSwitchLeavesTheBusAndReturnsInApplicationMode) {
    CameraConfig config;
    config.serialNumber = "KX-SWITCH";
    // Five poll intervals of 10 ms off the bus, which gives the browser time to list the bus
    // without the camera and report the removal.
    config.switchDelayMs = 50;
    const auto simulated = Plug(config);
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(0x0101, camera->UsbProductId());
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    EXPECT_EQ(0x2001, Send(*camera, PtpCommand(0x9280, {5}), SwitchBlock()).code);

    // Waiting for one camera would succeed at once with the old object still in the list, so the
    // loop waits for a different one.
    ASSERT_EQ(ThreadRunLoop::RunResult::Done, ThreadRunLoop::Current().RunFor(kBound, [&] {
        return delegate_.present.size() == 1 && delegate_.present[0] != camera;
    }));
    // The returned camera is a new CameraDevice without a session, which is why it is opened again
    // before the last command.
    const auto returned = delegate_.present[0];
    EXPECT_EQ(0x0103, returned->UsbProductId());
    EXPECT_EQ("KX-SWITCH", returned->SerialNumber());
    EXPECT_EQ((std::vector<std::string>{"add KX-SWITCH", "enumerated", "remove KX-SWITCH",
                                        "add KX-SWITCH"}),
              delegate_.events);
    EXPECT_EQ(CameraMode::Application, simulated->Mode());
    ASSERT_EQ(ImageCaptureResult::Success, Open(*returned));
    EXPECT_EQ(0xA488, Send(*returned, PtpCommand(0x9488, {0})).code);
}

TEST_F(ImageCaptureSimulatorTest, CommandContainersThatAreNotCommandsAreRefused) {
    PlugApplicationCamera();
    Browse();
    const auto camera = OnlyCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(ImageCaptureResult::Success, Open(*camera));
    Bytes wrongType = PtpCommand(0x9488, {0});
    // Byte 4 is the low byte of the container type, and 3 marks a response instead of a command.
    wrongType[4] = 3;
    Bytes wrongLength = PtpCommand(0x9488, {0});
    // A command with one parameter is 16 bytes long, so a stated length of 20 does not match.
    wrongLength[0] = 20;
    // The other two break the size bounds: 8 bytes are less than a header, and six parameters make
    // 36 bytes where 32 are allowed.
    for (const Bytes& command :
         {Bytes(8), wrongType, wrongLength, PtpCommand(0x9488, {1, 2, 3, 4, 5, 6})}) {
        EXPECT_EQ(ImageCaptureResult::Malformed, Send(*camera, command).result);
    }
    // The refused containers were not sent, so the session is still in step and a valid command
    // gets its normal answer.
    EXPECT_EQ(0xA488, Send(*camera, PtpCommand(0x9488, {0})).code);
}

} // namespace
