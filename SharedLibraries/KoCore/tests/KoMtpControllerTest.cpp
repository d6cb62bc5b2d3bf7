/*
 * Runs the real KoMtpController against a simulated USB bus and camera, with a callback that
 * records results, messages and errors. Requests go through a queue to one worker, which also
 * polls the camera for messages once a send has succeeded. Tests read the outcome from the
 * callback, the commands and times in the bus trace, the data on the wire and the log lines. The
 * asynchronous calls report through the callback and the _sync ones to their caller, so a later
 * synchronous call can serve as a barrier. The program also replaces clock_gettime, which lets one
 * suite move the calendar clock under a polling worker.
 */
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoMassStorageAccess.h"
#include "KoModeSwitch.h"
#include "KoMtpController.h"
#include "MtpRequestTypes.h"
#include "MtpResponseCodes.h"
#include "support/RecordingMtpCallback.h"
#include "support/SimulatedCameraBus.h"

namespace {

// Atomic because the worker reads the clock while a test changes the shift. Zero leaves the clock
// as it is.
std::atomic<long long> gCalendarShiftSeconds{0};

} // namespace

// This program's calendar clock, moved on request: a test plays a clock jump on it without
// touching the machine's. Every other clock reads as it is.
extern "C" int clock_gettime(clockid_t clock, struct timespec* time) {
    // Goes straight to the kernel: a call to clock_gettime by name would come back to this
    // function.
    const long result = syscall(SYS_clock_gettime, clock, time);
    // A failed call leaves the time unset, so nothing is added to it. Monotonic clocks stay out as
    // well, which keeps the steady_clock times used for deadlines and traces valid during a jump.
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        time->tv_sec += static_cast<time_t>(gCalendarShiftSeconds.load());
    }
    // syscall returns -1 and sets errno on failure, which is also what callers of clock_gettime
    // expect.
    return static_cast<int>(result);
}

namespace {

using Bytes = std::vector<unsigned char>;
using Simulator::TraceEntry;
using std::chrono::milliseconds;

// The four codes share the high byte 0x94, by which the exchange test picks them out of the trace.
constexpr std::uint16_t kSendObjectInfo = 0x948C;
constexpr std::uint16_t kSendObject = 0x948D;
constexpr std::uint16_t kGetObjectInfo = 0x9488;
constexpr std::uint16_t kGetObject = 0x9489;

// Polls follow each other within milliseconds.
const char kQuickPolling[] = R"("MtpPollingIntervalTime": 20, "MtpPollingTimeoutTime": 2)";
// Long enough between polls to tell the interval from the time-out by counting polls.
constexpr milliseconds kLongInterval(300);
const char kLongIntervalPolling[] = R"("MtpPollingIntervalTime": 300, "MtpPollingTimeoutTime": 2)";
// Fifty time-outs: a worker that still polled would have polled by then.
constexpr milliseconds kManyTimeouts(100);

Bytes MessageOf(std::size_t length) {
    Bytes message(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The pattern repeats after 251 bytes and so does not line up with blocks of a power of
        // two: byte 0 is 0 while byte 256 is 5. A block that was lost, repeated or swapped would
        // change the comparison.
        message[i] = static_cast<unsigned char>(i % 251);
    }
    return message;
}

XpSharedPtr<Bytes> Shared(const Bytes& bytes) {
    // Makes a fresh copy for each call, so a test can compare its own bytes with what arrived.
    return XpSharedPtr<Bytes>(new Bytes(bytes));
}

KoVidPidInfoList DeviceList() {
    const std::string text = SimulatedCameraBus::kDeviceList;
    // Goes through the same parser that reads a device list delivered as bytes.
    return KoVidPidInfoList::AnalyzeVidPidInfo(Shared(Bytes(text.begin(), text.end())));
}

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    // Counts lines and not occurrences: a line that holds the text twice adds one.
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// The PTP commands the camera took, in order.
std::vector<TraceEntry> Commands(const Simulator::SimTrace& trace) {
    return trace.Entries("ptp-command");
}

std::vector<std::uint16_t> Codes(const std::vector<TraceEntry>& entries) {
    std::vector<std::uint16_t> codes;
    for (const TraceEntry& entry : entries) {
        codes.push_back(entry.code);
    }
    return codes;
}

// The commands with the code that the camera took after `after`.
std::vector<TraceEntry> CommandsAfter(const Simulator::SimTrace& trace, std::uint16_t code,
                                      std::chrono::steady_clock::time_point after) {
    std::vector<TraceEntry> found;
    for (const TraceEntry& entry : Commands(trace)) {
        // Strictly later, so the command whose own time is passed in is left out. A default time
        // point lies before the traced commands and therefore selects every one with the code.
        if (entry.code == code && entry.time > after) {
            found.push_back(entry);
        }
    }
    return found;
}

// Holds for the whole span: nothing the predicate looks for happened.
bool NothingWithin(milliseconds span, const std::function<bool()>& happened) {
    // Measured on the steady clock, so a calendar jump cannot shorten or stretch the span.
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        if (happened()) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    // A last look, for something that happened during the final sleep.
    return !happened();
}

// Answers every message from the host with a message of no bytes.
class EmptyAnswerPeer : public Simulator::IdcpPeer {
public:
    void OnHostMessage(const Usb::Bytes&, Simulator::IdcpCameraOutbox& outbox) override {
        outbox.QueueMessage({});
    }
};

// The real controller on the simulated bus, with the supported-device list set.
class KoMtpControllerTest : public ::testing::Test {
protected:
    // The members are built before this body runs, the bus with its settings first and the
    // controller last. The list has to be set before a camera is opened.
    explicit KoMtpControllerTest(const char* settings = kQuickPolling) : bus_(settings) {
        controller_->SetVidPid(DeviceList());
    }

    // One application-mode camera, opened.
    void OpenCamera(std::shared_ptr<Simulator::IdcpPeer> peer = nullptr) {
        // Plug and browse come first so that the camera is known when the open runs. The worker
        // must be started before the synchronous open, which waits for it. Without a peer of the
        // test's own, the simulated camera echoes messages.
        Simulator::CameraConfig config;
        config.mode = Simulator::CameraMode::Application;
        bus_.Bus().Plug(config, std::move(peer));
        bus_.Browse();
        ASSERT_TRUE(controller_->Start());
        ASSERT_EQ(kXpErrSuccess, controller_->OpenDevice_sync());
    }

    // The first fetch of a message that the camera took after a send.
    TraceEntry FirstFetch() {
        const std::vector<TraceEntry> fetches =
            CommandsAfter(bus_.Trace(), kGetObject, std::chrono::steady_clock::time_point());
        // With no fetch yet this is a default entry, so a caller that is not sure compares the
        // code with kGetObject before using the time.
        return fetches.empty() ? TraceEntry() : fetches.front();
    }

    // The order of these three members matters. The controller is destroyed first, which ends its
    // worker while the callback and the bus it uses still exist.
    SimulatedCameraBus bus_;
    RecordingMtpCallback callback_;
    std::unique_ptr<KoMtpController> controller_ = std::make_unique<KoMtpController>(&callback_);
};

class KoMtpControllerCadenceTest : public KoMtpControllerTest {
protected:
    KoMtpControllerCadenceTest() : KoMtpControllerTest(kLongIntervalPolling) {}
};

TEST_F(KoMtpControllerTest, OneMessageGoesOutAsObjectInfoAndObjectAndComesBackByTwoFetches) {
    OpenCamera();
    // 300 needs more than one byte, so the size field in the dataset also shows its byte order.
    const Bytes message = MessageOf(300);

    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(message)));
    ASSERT_TRUE(callback_.WaitForMessages(1));

    // The dataset of a PTP ObjectInfo: vendor format 0xB481, file name "A", the size in bytes
    // 8 to 11 (300 = 0x12C), everything else 0.
    Bytes objectInfo(60, 0);
    objectInfo[4] = 0x81;
    objectInfo[5] = 0xB4;
    objectInfo[8] = 0x2C;
    objectInfo[9] = 0x01;
    // The file name as a PTP string: a count of 2 characters including the terminator, then "A" in
    // two bytes and the terminator in two. With 52 fixed bytes before it and three empty strings
    // of one byte behind it, the dataset comes to 52 + 5 + 3 = 60.
    objectInfo[52] = 0x02;
    objectInfo[53] = 0x41;
    EXPECT_EQ(std::vector<Bytes>{objectInfo}, bus_.Wire().DataOf(kSendObjectInfo));
    EXPECT_EQ(std::vector<Bytes>{message}, bus_.Wire().DataOf(kSendObject));

    std::vector<std::uint16_t> exchange = Codes(Commands(bus_.Trace()));
    // Keeps the codes with high byte 0x94 and drops standard PTP commands such as those for the
    // session: 0x1002 & 0xFF00 is 0x1000, while 0x948C gives 0x9400.
    exchange.erase(std::remove_if(exchange.begin(), exchange.end(),
                                  [](std::uint16_t code) { return (code & 0xFF00) != 0x9400; }),
                   exchange.end());
    // At least four, because the worker goes on polling and may have added more by now. Only the
    // first four have a fixed order.
    ASSERT_LE(4u, exchange.size());
    EXPECT_EQ(
        (std::vector<std::uint16_t>{kSendObjectInfo, kSendObject, kGetObjectInfo, kGetObject}),
        std::vector<std::uint16_t>(exchange.begin(), exchange.begin() + 4));

    EXPECT_EQ(std::vector<Bytes>{message}, callback_.Messages()) << "the camera echoed it";
    // Needs no wait of its own: the worker reports the send before it polls, so the result is in
    // by the time the echo arrives.
    ASSERT_EQ(1u, callback_.Results().size());
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, callback_.Results()[0].type);
    EXPECT_EQ(0, callback_.Results()[0].result);
    EXPECT_TRUE(callback_.Results()[0].args.empty());
    ASSERT_EQ(1u, callback_.Threads().size()) << "every report on the one worker";
    EXPECT_NE(std::this_thread::get_id(), callback_.Threads()[0]);
}

// After a delivered message the next poll waits the interval; after "no message waiting"
// (0xA488) only the time-out, silently.
TEST_F(KoMtpControllerCadenceTest, ADeliveredMessageWaitsTheIntervalAnEmptyPollTheTimeout) {
    OpenCamera();
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(16))));
    ASSERT_TRUE(callback_.WaitForMessages(1));
    // The trace time of the fetch is the reference for the measurement: the interval has to lie
    // between it and the next poll.
    const TraceEntry fetch = FirstFetch();
    ASSERT_EQ(kGetObject, fetch.code);

    // Polling goes on past one interval after the first poll that followed the delivery.
    std::vector<TraceEntry> polls;
    ASSERT_TRUE(SimulatedBus::Eventually([&] {
        polls = CommandsAfter(bus_.Trace(), kGetObjectInfo, fetch.time);
        // Waits until the trace covers a full 300 ms after the first poll, since a shorter stretch
        // could not show how many polls fit into one interval.
        return !polls.empty() && polls.back().time >= polls.front().time + kLongInterval;
    }));
    const auto firstPoll = polls.front().time;
    EXPECT_GE(firstPoll - fetch.time, kLongInterval) << "the delivery was followed by the interval";
    // Counts the polls in the 300 ms from the first one, that one included. At the interval's pace
    // there would be 1; at the 2 ms time-out there is room for far more than the 3 required, which
    // leaves slack for a slow machine.
    const std::size_t withinOneInterval =
        std::count_if(polls.begin(), polls.end(), [&](const TraceEntry& poll) {
            return poll.time < firstPoll + kLongInterval;
        });
    EXPECT_LE(3u, withinOneInterval) << "empty polls follow each other after the time-out";

    // Ends the worker, so the trace, the callback and the log no longer change while they are
    // counted.
    controller_.reset();
    // The empty polls asked for object information and stopped there: a fetch follows only when a
    // message is waiting.
    EXPECT_EQ(1u, CommandsAfter(bus_.Trace(), kGetObject, {}).size()) << "nothing else fetched";
    EXPECT_EQ(1u, callback_.Messages().size());
    EXPECT_TRUE(callback_.Errors().empty());
    const std::vector<std::string> lines = bus_.Bus().LogLines();
    EXPECT_EQ(0u, CountLines(lines, "Polling failed"));
    EXPECT_EQ(0u, CountLines(lines, "DoGetMessage"));
}

TEST_F(KoMtpControllerTest, AnEmptyMessageAnsweredOkCallsNothingAndPollingGoesOn) {
    OpenCamera(std::make_shared<EmptyAnswerPeer>());
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(8))));
    ASSERT_TRUE(SimulatedBus::Eventually([&] {
        // Waits for the fetch of the empty message and then for a further poll. That second part
        // shows that an empty message does not end polling.
        const TraceEntry fetch = FirstFetch();
        return fetch.code == kGetObject &&
               !CommandsAfter(bus_.Trace(), kGetObjectInfo, fetch.time).empty();
    }));

    controller_.reset();
    EXPECT_TRUE(callback_.Messages().empty());
    EXPECT_TRUE(callback_.Errors().empty());
    EXPECT_EQ(0u, CountLines(bus_.Bus().LogLines(), "Polling failed"));
}

TEST_F(KoMtpControllerTest, ARejectedMessageStopsPollingWithOneErrorUntilTheNextSend) {
    OpenCamera();
    // The callback's answer decides whether polling continues; this one is passed on unchanged as
    // the error.
    callback_.AnswerMessagesWith(0xC802);
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(8))));
    ASSERT_TRUE(callback_.WaitForErrors(1));
    // Safe to read without checking the code: the error came from a fetched message, so the trace
    // holds that fetch.
    const TraceEntry rejected = FirstFetch();

    EXPECT_TRUE(NothingWithin(kManyTimeouts, [&] {
        return !CommandsAfter(bus_.Trace(), kGetObjectInfo, rejected.time).empty();
    })) << "polling stopped";
    EXPECT_EQ(std::vector<int>{0xC802}, callback_.Errors());
    EXPECT_EQ(1u, CountLines(bus_.Bus().LogLines(), "MTP : Polling failed err=0xc802"));

    // A successful send switches polling back on. Its echo is refused as well, which gives the
    // second error.
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(9))));
    ASSERT_TRUE(callback_.WaitForErrors(2)) << "the next send started polling again";
    // Refused messages are recorded too, so both echoes count.
    EXPECT_EQ(2u, callback_.Messages().size());
}

// A callback that throws fails its poll like one that refuses the message; the worker goes
// on either way.
TEST_F(KoMtpControllerTest, ACallbackThatThrowsFailsThePollAndTheWorkerGoesOn) {
    OpenCamera();
    callback_.ThrowOnReports();
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(8))));
    ASSERT_TRUE(callback_.WaitForErrors(1)) << "the send was reported, then the echo fetched";

    // The exception has no code of its own and is turned into the generic one, 0x8000 in the log.
    EXPECT_EQ(std::vector<int>{static_cast<int>(kXpErrGeneric)}, callback_.Errors());
    // Answered by the worker itself, so success shows that its thread survived the exceptions.
    EXPECT_EQ(kXpErrSuccess, controller_->SendMessage_sync(Shared(MessageOf(9))));
    EXPECT_EQ(kXpErrSuccess, controller_->CloseDevice_sync());
    const std::vector<std::string> lines = bus_.Bus().LogLines();
    // Exactly one: the first send is asynchronous and is reported, while the second is synchronous
    // and does not reach the callback.
    EXPECT_EQ(1u, CountLines(lines, "MTP : Report failed (result refused)"));
    // At least one and not exactly one, because the echo of the second send may or may not be
    // fetched before the close.
    EXPECT_LE(1u, CountLines(lines, "MTP : Polling failed (message refused)"));
    EXPECT_LE(1u, CountLines(lines, "MTP : Polling failed err=0x8000"));
}

TEST_F(KoMtpControllerTest, CloseSwitchesPollingOffAndAlsoSucceedsWithNoCameraOpen) {
    OpenCamera();
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(8))));
    ASSERT_TRUE(callback_.WaitForMessages(1));
    ASSERT_TRUE(SimulatedBus::Eventually([&] {
        // Two polls after the delivery show that polling was running, so its later absence is due
        // to the close.
        return CommandsAfter(bus_.Trace(), kGetObjectInfo, FirstFetch().time).size() >= 2;
    }));

    ASSERT_EQ(kXpErrSuccess, controller_->CloseDevice_sync());
    // Taken after the synchronous close has returned, so a poll with a later time would have come
    // after the close.
    const auto closed = std::chrono::steady_clock::now();
    // A poll of the closed camera would fail and be reported.
    EXPECT_TRUE(NothingWithin(kManyTimeouts, [&] { return !callback_.Errors().empty(); }));
    EXPECT_TRUE(CommandsAfter(bus_.Trace(), kGetObjectInfo, closed).empty());

    EXPECT_EQ(kXpErrSuccess, controller_->CloseDevice_sync()) << "no camera open";
    ASSERT_EQ(kXpErrSuccess, controller_->CloseDevice());
    // Two results: the asynchronous send and this close. The two synchronous closes before it add
    // none, so index 1 is the asynchronous one.
    ASSERT_TRUE(callback_.WaitForResults(2));
    EXPECT_EQ(MTP_REQUEST_CLOSE_DEVICE, callback_.Results()[1].type);
    EXPECT_EQ(0, callback_.Results()[1].result);
}

// A synchronous send answers its caller only; an asynchronous one reports type 106.
TEST_F(KoMtpControllerTest, SynchronousAndAsynchronousSendsReportTheirResultsApart) {
    struct Case {
        bool cameraOpen;
        bool synchronous;
        XpError returned;
        std::vector<int> reported;
    };
    // The last row shows the split: the call returns success because the request was queued, and
    // the failure to send follows in the callback.
    const Case cases[] = {
        {true, true, kXpErrSuccess, {}},
        {true, false, kXpErrSuccess, {0}},
        {false, true, kMtpErrNotOpenForSend, {}},
        {false, false, kXpErrSuccess, {static_cast<int>(kMtpErrNotOpenForSend)}},
    };
    Simulator::CameraConfig config;
    config.mode = Simulator::CameraMode::Application;
    bus_.Bus().Plug(config);
    bus_.Browse();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "open " << c.cameraOpen << " sync " << c.synchronous);
        // Both are made anew for each case, so an open camera or a recorded result does not carry
        // over. They stand in front of the fixture's own controller, which is not started here.
        RecordingMtpCallback callback;
        KoMtpController controller(&callback);
        controller.SetVidPid(DeviceList());
        ASSERT_TRUE(controller.Start());
        if (c.cameraOpen) {
            ASSERT_EQ(kXpErrSuccess, controller.OpenDevice_sync());
        }
        const XpError returned = c.synchronous ? controller.SendMessage_sync(Shared(MessageOf(4)))
                                               : controller.SendMessage(Shared(MessageOf(4)));
        EXPECT_EQ(c.returned, returned);
        // The close waits its turn behind the send. When it returns, an asynchronous send has
        // already reported, so the results can be read without a further wait.
        ASSERT_EQ(kXpErrSuccess, controller.CloseDevice_sync()) << "behind the send";
        std::vector<int> reported;
        for (const RecordingMtpCallback::Result& result : callback.Results()) {
            EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, result.type);
            EXPECT_TRUE(result.args.empty());
            reported.push_back(result.result);
        }
        EXPECT_EQ(c.reported, reported);
    }
}

// The mass-storage side of the count, failing on request.
class FailingMassStorage : public KoMassStorageAccess {
public:
    // The result handed in is what GetDeviceCount returns; the count itself stays 0 in either
    // case.
    explicit FailingMassStorage(XpError countResult) : countResult_(countResult) {}
    XpError Initialize() override { return kXpErrSuccess; }
    XpError Finalize() override { return kXpErrSuccess; }
    XpError SetVidPid(const std::vector<KoVidPid>&) override { return kXpErrSuccess; }
    XpError GetDeviceCount(unsigned* count) override {
        *count = 0;
        return countResult_;
    }
    XpError EnumerateDevice(std::vector<KoVidPid>& devices) override {
        devices.clear();
        return kXpErrSuccess;
    }
    // Opening, closing and unmounting fail outright. The case with one camera still reports
    // success, so the count does not rest on them.
    XpError OpenDevice() override { return kXpErrGeneric; }
    XpError CloseDevice() override { return kXpErrGeneric; }
    XpError Unmount() override { return kXpErrGeneric; }
    XpError ExecuteScsiCommandSend(const std::vector<std::uint8_t>&,
                                   const std::vector<std::uint8_t>&, unsigned,
                                   std::uint32_t*) override {
        return kXpErrGeneric;
    }

private:
    const XpError countResult_;
};

TEST_F(KoMtpControllerTest, ACountReportsTheMaskAndCountOrOnlyTheFailure) {
    struct Case {
        const char* name;
        XpError massStorageCount;
        int result;
        bool withArguments;
    };
    const Case cases[] = {
        {"one camera", kXpErrSuccess, 0, true},
        {"the mass-storage count fails", 0x810D, 0x810D, false},
    };
    Simulator::CameraConfig config;
    config.mode = Simulator::CameraMode::Application;
    bus_.Bus().Plug(config);
    bus_.Browse();
    KoVidPidInfoList list = DeviceList();
    list.emplace_back(0x3A10, 0x0102, KoUsbModeMassStorage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by a static call and not for one controller, so each case installs its own before
        // its controller starts.
        KoModeSwitch::SetMassStorageAccess(
            std::make_shared<FailingMassStorage>(c.massStorageCount));
        RecordingMtpCallback callback;
        KoMtpController controller(&callback);
        controller.SetVidPid(list);
        ASSERT_TRUE(controller.Start());
        // The mask asks for every mode listed here in one count and comes back unchanged as the
        // first argument.
        const KoUsbMode all =
            KoUsbModeMtp | KoUsbModeMassStorage | KoUsbModeAppTransfer | KoUsbModeAuto;
        ASSERT_EQ(kXpErrSuccess, controller.CountDevice(all));
        ASSERT_TRUE(callback.WaitForResults(1));
        const RecordingMtpCallback::Result result = callback.Results()[0];
        EXPECT_EQ(MTP_REQUEST_COUNT_DEVICE, result.type);
        EXPECT_EQ(c.result, result.result);
        if (c.withArguments) {
            ASSERT_EQ(2u, result.args.size());
            // any_cast needs the exact type and throws on another one, so these two lines also fix
            // the argument types: KoUsbMode, then unsigned int.
            EXPECT_EQ(all, boost::any_cast<KoUsbMode>(result.args[0]));
            // One application-mode camera on the bus plus 0 from the mass-storage side.
            EXPECT_EQ(1u, boost::any_cast<unsigned int>(result.args[1]));
        } else {
            EXPECT_TRUE(result.args.empty());
        }
    }
}

// A camera that refuses either half of a send: the half is logged under its own text and
// the refusal (a response this controller has no code for) becomes 0xC401.
TEST_F(KoMtpControllerTest, ARefusedSendIsLoggedAndConvertedAndStartsNoPolling) {
    struct Case {
        std::uint16_t refused;
        const char* line;
    };
    // The texts are matched literally and the first is spelled with three s, so the spelling must
    // stay in step with the log.
    const Case cases[] = {
        {kSendObjectInfo, "Core : DoSendMesssage: operationCode=0x948c resultCode=0x0"},
        {kSendObject, "Core : DoSendMessage: operationCode=0x948d resultCode=0x0"},
    };
    Simulator::CameraConfig config;
    config.mode = Simulator::CameraMode::Application;
    const auto camera = bus_.Bus().Plug(config);
    bus_.Browse();
    ASSERT_TRUE(controller_->Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Opened again for each case, because the case before ended with a close.
        ASSERT_EQ(kXpErrSuccess, controller_->OpenDevice_sync());
        Simulator::CameraFaults faults;
        faults.operation = c.refused;
        // One response with code 0, for the chosen operation alone. That is the resultCode=0x0 in
        // the expected lines, and the close that follows is not affected.
        faults.zeroResponses = 1;
        camera->SetFaults(faults);
        EXPECT_EQ(kMtpRspErrGeneral, controller_->SendMessage_sync(Shared(MessageOf(4))));
        ASSERT_EQ(kXpErrSuccess, controller_->CloseDevice_sync());
    }
    controller_.reset();
    const std::vector<std::string> lines = bus_.Bus().LogLines();
    for (const Case& c : cases) {
        EXPECT_EQ(1u, CountLines(lines, c.line)) << c.line;
    }
    // The text stops after 0x948, so it matches both 0x948c and 0x948d: one line for each case.
    EXPECT_EQ(2u, CountLines(lines, "Failed to Convert Error: operationCode=0x948"));
    EXPECT_TRUE(CommandsAfter(bus_.Trace(), kGetObjectInfo, {}).empty()) << "no poll";
}

TEST_F(KoMtpControllerTest, TheQueueTakes1001WaitingRequestsAndRefusesTheNext) {
    // The controller has not been started, so nothing takes requests out and the queue fills to
    // its limit.
    for (std::size_t i = 0; i < KoMtpController::kMaxWaitingRequests; ++i) {
        ASSERT_EQ(kXpErrSuccess, controller_->CloseDevice()) << "request " << i + 1;
    }
    EXPECT_EQ(kXpErrQueueFull, controller_->CloseDevice());
    // With no worker running, a request that had been queued would block this call, so the return
    // itself shows that it was refused at once.
    EXPECT_EQ(kXpErrQueueFull, controller_->SendMessage_sync(Shared(MessageOf(4))))
        << "refused without waiting";

    ASSERT_TRUE(controller_->Start());
    ASSERT_TRUE(callback_.WaitForResults(KoMtpController::kMaxWaitingRequests));
    // Queued behind the waiting requests, so its answer means that they have all run. A refused
    // request that had slipped in would have been reported by then.
    EXPECT_EQ(kXpErrSuccess, controller_->CloseDevice_sync());
    EXPECT_EQ(KoMtpController::kMaxWaitingRequests, callback_.Results().size())
        << "the refused ones were not queued";
    // One line for each of the two refusals, the asynchronous and the synchronous.
    EXPECT_EQ(2u, CountLines(bus_.Bus().LogLines(), "Core : MTP: Max request count over"));
}

// Requests that the stop leaves queued never run; a caller waiting for one is answered
// instead of left blocked, and so is one that asks after the stop.
TEST_F(KoMtpControllerTest, SynchronousRequestsCaughtByTheStopAreAnsweredStopped) {
    // Both calls run on threads of their own because the controller is not started and they may
    // block. Whether they queue before or after the stop is left open, and the expected answer is
    // the same.
    auto waiting = std::async(std::launch::async,
                              [&] { return controller_->SendMessage_sync(Shared(MessageOf(4))); });
    auto opening = std::async(std::launch::async, [&] { return controller_->OpenDevice_sync(); });
    controller_->RequestStopAndWaitUntilDone();

    // Bounded, so a caller left blocked is reported as a failure before get() would wait for it
    // without limit.
    ASSERT_EQ(std::future_status::ready, waiting.wait_for(std::chrono::seconds(10)));
    ASSERT_EQ(std::future_status::ready, opening.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(kXpErrStopped, waiting.get());
    EXPECT_EQ(kXpErrStopped, opening.get());
    EXPECT_EQ(kXpErrStopped, controller_->CloseDevice_sync());
    EXPECT_EQ(kXpErrStopped, controller_->CountDevice(KoUsbModeMtp));
    EXPECT_TRUE(callback_.Results().empty()) << "nothing ran";
}

// The calendar clock jumps an hour either way while the worker polls an idle camera.
class KoMtpControllerClockJumpTest : public KoMtpControllerTest,
                                     public ::testing::WithParamInterface<long long> {
protected:
    // The shift belongs to the whole program, so it goes back to zero before another test reads
    // the calendar.
    void TearDown() override { gCalendarShiftSeconds = 0; }
};

TEST_P(KoMtpControllerClockJumpTest, PollingKeepsItsCadenceThroughACalendarClockJump) {
    OpenCamera();
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(8))));
    ASSERT_TRUE(callback_.WaitForMessages(1));

    const auto calendarBefore = std::chrono::system_clock::now();
    gCalendarShiftSeconds = GetParam();
    // Shows that system_clock really reads through the replaced function: the difference is about
    // 3600 seconds in either direction. Without this check the test could pass with no jump at
    // all.
    const auto jumped = std::chrono::system_clock::now() - calendarBefore;
    ASSERT_GT(std::chrono::abs(jumped), std::chrono::minutes(59)) << "the calendar clock moved";

    // Taken on the steady clock, as are the trace times, so the jump does not disturb the
    // comparison.
    const auto afterJump = std::chrono::steady_clock::now();
    // A wait with a calendar deadline would last an hour longer after a jump back. Five more polls
    // within the usual waiting time rule that out.
    EXPECT_TRUE(SimulatedBus::Eventually([&] {
        return CommandsAfter(bus_.Trace(), kGetObjectInfo, afterJump).size() >= 5;
    })) << "polling neither stalled nor stopped";
    // A further message has to make the full round trip, so the queue and the fetch work after the
    // jump as well.
    ASSERT_EQ(kXpErrSuccess, controller_->SendMessage(Shared(MessageOf(9))));
    EXPECT_TRUE(callback_.WaitForMessages(2));
}

INSTANTIATE_TEST_SUITE_P(Jumps, KoMtpControllerClockJumpTest, ::testing::Values(3600LL, -3600LL),
                         [](const ::testing::TestParamInfo<long long>& info) {
                             // Names the cases by direction because a test name may hold only
                             // letters, digits and underscores, which rules out "-3600".
                             return info.param > 0 ? "Forward" : "Back";
                         });

TEST(KoMtpControllerResponseTest, EachCameraResponseHasItsResultCode) {
    struct Case {
        std::uint16_t response;
        XpError result;
    };
    // The mapping is not one to one: 0x2004 and 0x2006 share 0xC404. The last two rows have no
    // code of their own and fall back to 0xC401.
    const Case cases[] = {
        {0x2001, 0},      {0x2003, 0xC402}, {0x2005, 0xC403}, {0x2004, 0xC404}, {0x2006, 0xC404},
        {0x200B, 0xC405}, {0x200F, 0xC406}, {0x2019, 0xC407}, {0x201F, 0xC408}, {0xA488, 0xC409},
        {0xA489, 0xC40A}, {0xA806, 0xC40B}, {0xA809, 0xC40C}, {0x2002, 0xC401}, {0x0000, 0xC401},
    };
    CapturedLog log;
    // No callback, no start and no camera: the conversion depends on the response it is given.
    const KoMtpController controller(nullptr);
    for (const Case& c : cases) {
        KoMtpAbstraction::MtpRsp response;
        response.operationCode = kGetObject;
        response.responseCode = c.response;
        EXPECT_EQ(c.result, controller.ConvertToXpError(response)) << std::hex << c.response;
    }
    const std::vector<std::string> lines = log.Lines();
    // The fallback is logged and a known response is not: of the 15 rows, only 0x2002 and 0x0000
    // leave a line.
    EXPECT_EQ(2u, CountLines(lines, "Failed to Convert Error"));
    EXPECT_EQ(1u, CountLines(lines, "Core : Failed to Convert Error: operationCode=0x9489 "
                                    "resultCode=0x2002"));
}

} // namespace
