/*
 * Drives the camera interface against simulated cameras on a USB/IP bus. The fixture initializes
 * the interface, and OpenOne brings one camera to an open session; faults set on the camera then
 * make it answer busy, late, with zero or not at all. Results are checked in three places: the
 * returned codes, the bus trace of what reached the camera, and the captured log. The retry
 * settings and wait limits are shortened so that failing operations end quickly.
 */
#include "KoMtpAbstraction.h"
#include "SimulatedBus.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::CameraFaults;
using Simulator::CameraMode;
using Simulator::TraceEntry;
using MtpCmd = KoMtpAbstraction::MtpCmd;
using MtpRsp = KoMtpAbstraction::MtpRsp;

constexpr std::uint16_t kVendor = 0x3A10;
constexpr std::uint16_t kApplicationProduct = 0x0103;
constexpr std::uint16_t kGetObjectInfo = 0x9488;
constexpr std::uint16_t kSendObjectInfo = 0x948C;
// Must equal the 30 in kShortRetries, because the retry test measures the pause against it.
constexpr unsigned kRetryWaitMs = 30;

const std::string kShortRetries = "\"MtpSendWaitTime\": 30, \"MtpRecieveWaitTime\": 30";

// Builds a 60-byte block that differs only in its length byte. Just the low byte of `length` is
// stored, which suffices for the 8 used here.
std::vector<unsigned char> ObjectInfo(std::uint32_t length) {
    std::vector<unsigned char> info(60, 0);
    info[4] = 0x81;
    info[5] = 0xB4;
    info[8] = static_cast<unsigned char>(length);
    info[52] = 2;
    info[53] = 'A';
    return info;
}

// Counts lines, not occurrences: a line holding the text twice counts once.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// Each attempt leaves its own trace entry, so the size of the result is the number of sends with
// this code, retries included.
std::vector<TraceEntry> Commands(Simulator::SimTrace& trace, std::uint16_t code) {
    std::vector<TraceEntry> found;
    for (const TraceEntry& entry : trace.Entries("ptp-command")) {
        if (entry.code == code) {
            found.push_back(entry);
        }
    }
    return found;
}

class KoMtpAbstractionTest : public ::testing::Test {
protected:
    // The timeout goes to the bus constructor, so a derived fixture has to choose it here; it
    // cannot be changed later.
    explicit KoMtpAbstractionTest(unsigned transferTimeoutMs = 300)
        : bus_(kShortRetries, transferTimeoutMs) {}

    void SetUp() override { ASSERT_EQ(0u, KoMtpAbstraction::Initialize()); }
    void TearDown() override {
        // Closes the session while the bus still exists, since the members are destroyed only
        // after TearDown.
        KoMtpAbstraction::Finalize();
        // The limits survive Finalize, so short ones set by one test would otherwise carry over to
        // the next.
        KoMtpAbstraction::SetWaitLimits(CameraWaitLimits());
    }

    // The application-mode cameras of the vendor are the supported ones.
    static unsigned Count(bool update = true) {
        EXPECT_EQ(0u, KoMtpAbstraction::SetVidPid({KoVidPid(kVendor, kApplicationProduct)}));
        // Starts at a value no test expects, so a count that was never written is noticed.
        unsigned count = 99;
        EXPECT_EQ(0u, KoMtpAbstraction::GetDeviceCount(&count, update));
        return count;
    }
    // Plugs one application-mode camera, browses, counts and opens it.
    std::shared_ptr<Simulator::SimulatedCamera> OpenOne(const std::string& serial = "KX1") {
        // Plugged before Browse so the browser's first look finds it; the updating count must then
        // precede OpenDevice, which reads only the stored list.
        auto camera = bus_.PlugApplicationCamera(serial);
        bus_.Browse();
        EXPECT_EQ(1u, Count());
        EXPECT_EQ(0u, KoMtpAbstraction::OpenDevice());
        return camera;
    }

    SimulatedBus bus_;
};

TEST_F(KoMtpAbstractionTest, EntriesBeforeInitializeOrWithoutPlacesAreRefused) {
    // SetUp has already initialized the interface, so this goes back to the state before it.
    KoMtpAbstraction::Finalize();
    unsigned count = 0;
    MtpRsp response;
    EXPECT_EQ(0x8402u, KoMtpAbstraction::SetVidPid({}));
    EXPECT_EQ(0x8402u, KoMtpAbstraction::GetDeviceCount(&count, true));
    EXPECT_EQ(0x8402u, KoMtpAbstraction::OpenDevice());
    EXPECT_EQ(0x8402u, KoMtpAbstraction::CloseDevice());
    EXPECT_FALSE(KoMtpAbstraction::IsOpened());
    // An execute call asks only whether a device is open, so it reports 0xC105 here and not
    // 0x8402.
    EXPECT_EQ(0xC105u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    ASSERT_EQ(0u, KoMtpAbstraction::Initialize());
    EXPECT_EQ(0x8004u, KoMtpAbstraction::GetDeviceCount(nullptr, true));
}

TEST_F(KoMtpAbstractionTest, CountsNoCameraThenTwoInBusOrderAndOpensTheFirst) {
    bus_.Browse();
    // This updating count stores an empty list, which is what makes the next OpenDevice report
    // 0xC109.
    EXPECT_EQ(0u, Count());
    EXPECT_EQ(0xC109u, KoMtpAbstraction::OpenDevice());

    bus_.PlugApplicationCamera("KX-A");
    bus_.PlugApplicationCamera("KX-B");
    CameraConfig mtp;
    mtp.serialNumber = "KX-MTP"; // another product id: not counted
    bus_.Plug(mtp);
    // Polls without updating, so the stored list stays empty however often the condition is tried.
    ASSERT_TRUE(SimulatedBus::Eventually([] { return Count(false) == 2; }));
    ASSERT_TRUE(SimulatedBus::Eventually([&] { return bus_.Trace().Entries("plug").size() >= 3; }));
    EXPECT_EQ(0xC109u, KoMtpAbstraction::OpenDevice()); // the count did not update
    EXPECT_EQ(2u, Count(true));
    ASSERT_EQ(0u, KoMtpAbstraction::OpenDevice());
    EXPECT_TRUE(KoMtpAbstraction::IsOpened());
    const auto opens = Commands(bus_.Trace(), 0x1002);
    ASSERT_EQ(1u, opens.size());
    // The camera plugged first is the front entry, and it alone receives the opening command.
    EXPECT_EQ("KX-A", opens[0].device);
}

TEST_F(KoMtpAbstractionTest, OpenTwiceAndCloseWithoutOpenAreRefused) {
    OpenOne();
    // Refused from the stored flag, before any scan.
    EXPECT_EQ(0xC10Au, KoMtpAbstraction::OpenDevice());
    EXPECT_EQ(0u, KoMtpAbstraction::CloseDevice());
    EXPECT_FALSE(KoMtpAbstraction::IsOpened());
    EXPECT_EQ(0xC10Bu, KoMtpAbstraction::CloseDevice());
    // The refused second close sent nothing, so only one closing command reached the camera.
    EXPECT_EQ(1u, Commands(bus_.Trace(), 0x1003).size());
    // Closed again, the same camera opens again.
    EXPECT_EQ(0u, KoMtpAbstraction::OpenDevice());
}

TEST_F(KoMtpAbstractionTest, ACameraReplacedAfterTheCountIsNotOpened) {
    const auto first = bus_.PlugApplicationCamera("KX-OLD");
    bus_.Browse();
    ASSERT_EQ(1u, Count());
    first->Unplug();
    bus_.PlugApplicationCamera("KX-NEW");
    // The count does not update, so the stored entry is still KX-OLD while the rescan in
    // OpenDevice finds KX-NEW. Vendor and product agree; the serial number alone gives 0xC108.
    ASSERT_TRUE(SimulatedBus::Eventually(
        [] { return Count(false) == 1 && KoMtpAbstraction::OpenDevice() == 0xC108u; }));
    EXPECT_FALSE(KoMtpAbstraction::IsOpened());
    EXPECT_TRUE(Commands(bus_.Trace(), 0x1002).empty());
    // At least one line and not exactly one, because the polling may call OpenDevice several
    // times.
    EXPECT_LE(1u, CountLines(bus_.LogLines(), "MTP : checkDevice failed (0xc108)"));
}

TEST_F(KoMtpAbstractionTest, ASessionThatDoesNotOpenLeavesTheCameraClosed) {
    const auto camera = bus_.PlugApplicationCamera("KX1");
    bus_.Browse();
    ASSERT_EQ(1u, Count());
    CameraFaults faults;
    // Limits the fault to the command that opens the session, and one busy answer uses it up.
    faults.operation = 0x1002;
    faults.busyAnswers = 1;
    camera->SetFaults(faults);
    // The exact code is left open; what matters is that the failure leaves nothing open.
    EXPECT_NE(0u, KoMtpAbstraction::OpenDevice());
    EXPECT_FALSE(KoMtpAbstraction::IsOpened());
    MtpRsp response;
    EXPECT_EQ(0xC105u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    // The fault is spent, so this shows that the failed attempt left no state that blocks another.
    EXPECT_EQ(0u, KoMtpAbstraction::OpenDevice());
}

TEST_F(KoMtpAbstractionTest, AnUpdatingCountClosesTheOpenSessionFirst) {
    OpenOne();
    EXPECT_EQ(1u, Count(true));
    EXPECT_FALSE(KoMtpAbstraction::IsOpened());
    // The count itself must have sent the closing command, as the test never calls CloseDevice.
    EXPECT_EQ(1u, Commands(bus_.Trace(), 0x1003).size());
    // The session really ended: the camera opens again.
    EXPECT_EQ(0u, KoMtpAbstraction::OpenDevice());
    EXPECT_EQ(2u, Commands(bus_.Trace(), 0x1002).size());
}

// Busy answers and sends without a response use up the same attempts (five by default).
struct RetryCase {
    const char* name;
    // Chooses ExecuteMTPCommandRecv over ExecuteMTPCommand, and with it the other pair of retry
    // settings.
    bool receive;
    unsigned busyAnswers;
    unsigned missingResponses;
    XpError result;
    // All commands that reach the camera, the first one included.
    std::size_t sends;
    // 1 when the attempts are used up, otherwise 0.
    std::size_t retryOverLines;
};

class RetryTest : public KoMtpAbstractionTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, SendsUntilAnsweredOrTheAttemptsAreUsedUp) {
    const RetryCase& c = GetParam();
    const auto camera = OpenOne();
    // Gives the camera something to return. With nothing queued, the same command is answered with
    // 0xA488 in the tests below; here 0x2001 and 60 bytes of data are expected.
    camera->QueueMessage(std::vector<std::uint8_t>(40, 7));
    CameraFaults faults;
    faults.busyAnswers = c.busyAnswers;
    faults.missingResponses = c.missingResponses;
    camera->SetFaults(faults);

    MtpRsp response;
    // Leftover values: a successful call has to replace them, which the check for an empty vector
    // shows.
    response.parameters = {1, 2, 3};
    std::vector<unsigned char> data;
    const XpError result =
        c.receive
            ? KoMtpAbstraction::ExecuteMTPCommandRecv(MtpCmd{kGetObjectInfo, {0}}, &data, &response)
            : KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response);
    EXPECT_EQ(c.result, result);
    const auto sends = Commands(bus_.Trace(), kGetObjectInfo);
    ASSERT_EQ(c.sends, sends.size());
    EXPECT_EQ(c.retryOverLines,
              CountLines(bus_.LogLines(), "MTP : ExecuteMTPCommandRecv Retry over"));
    // A busy answer is followed by the configured pause.
    for (std::size_t i = 1; i < sends.size() && i <= c.busyAnswers; ++i) {
        // Only the gaps after busy answers are measured. With two busy answers and three missing
        // responses, those are the gaps before the second and third send.
        EXPECT_GE(sends[i].time - sends[i - 1].time, std::chrono::milliseconds(kRetryWaitMs));
    }
    // After a failure the response is not filled, so there is nothing to compare.
    if (result == 0) {
        EXPECT_EQ(kGetObjectInfo, response.operationCode);
        EXPECT_EQ(0x2001, response.responseCode);
        EXPECT_TRUE(response.parameters.empty());
        // The sending call is not given this vector, so it stays empty there.
        EXPECT_EQ(c.receive ? 60u : 0u, data.size());
    }
}

// Each case sits on one side of the limit of five. Two missing responses lead to a third,
// successful send; two busy answers plus three missing responses make five and fail.
INSTANTIATE_TEST_SUITE_P(
    Attempts, RetryTest,
    ::testing::Values(RetryCase{"BusyFiveTimes", false, 5, 0, 0xC103, 5, 1},
                      RetryCase{"BusyFourTimes", false, 4, 0, 0, 5, 0},
                      RetryCase{"ReceiveBusyFiveTimes", true, 5, 0, 0xC103, 5, 1},
                      RetryCase{"ReceiveBusyFourTimes", true, 4, 0, 0, 5, 0},
                      RetryCase{"NoResponseFiveTimes", true, 0, 5, 0xC103, 5, 1},
                      RetryCase{"NoResponseTwice", true, 0, 2, 0, 3, 0},
                      RetryCase{"BusyThenNoResponse", false, 2, 3, 0xC103, 5, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(KoMtpAbstractionTest, AResponseCodeZeroMakesTheCameraYield) {
    const auto camera = OpenOne();
    CameraFaults faults;
    // Only the first answer is zero, so the second command gets a normal one.
    faults.zeroResponses = 1;
    camera->SetFaults(faults);
    MtpRsp response;
    // Starts nonzero to show that the zero below was written by the call.
    response.responseCode = 0x1234;
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    EXPECT_EQ(0, response.responseCode);
    // The session must still work after the yield.
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    EXPECT_EQ(0xA488, response.responseCode);
    // Exactly one line: the second answer is not zero and must not cause another yield.
    EXPECT_EQ(1u, CountLines(bus_.LogLines(), "MTP : ExecuteMTPCommandRecv: sendYield"));
}

// Each attempt hands its data on, so the attempt after a busy answer must still carry it.
TEST_F(KoMtpAbstractionTest, ASendRetriedAfterABusyAnswerCarriesItsDataAgain) {
    const auto camera = OpenOne();
    CameraFaults faults;
    // Restricting the fault to this command keeps the busy answer for the send under test.
    faults.operation = kSendObjectInfo;
    faults.busyAnswers = 1;
    camera->SetFaults(faults);
    MtpRsp response;
    const std::vector<unsigned char> info = ObjectInfo(8);
    EXPECT_EQ(
        0u, KoMtpAbstraction::ExecuteMTPCommandSend(MtpCmd{kSendObjectInfo, {}}, &info, &response));
    EXPECT_EQ(0x2001, response.responseCode);
    ASSERT_EQ(2u, Commands(bus_.Trace(), kSendObjectInfo).size());
    const auto dataOut = bus_.Trace().Entries("ptp-data-out");
    // One data phase for each of the two commands; a single entry would mean the retry went out
    // without its data.
    ASSERT_EQ(2u, dataOut.size());
    for (const TraceEntry& entry : dataOut) {
        EXPECT_EQ(info.size(), entry.length);
    }
    EXPECT_EQ(60u, info.size());
}

TEST_F(KoMtpAbstractionTest, ADataPhaseGoesOutOnlyWhenThereIsData) {
    OpenOne();
    MtpRsp response;
    const std::vector<unsigned char> none;
    const std::vector<unsigned char> info = ObjectInfo(8);
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    // An empty vector has to behave like the null data of the call above.
    EXPECT_EQ(
        0u, KoMtpAbstraction::ExecuteMTPCommandSend(MtpCmd{kGetObjectInfo, {0}}, &none, &response));
    EXPECT_EQ(0xA488, response.responseCode);
    EXPECT_TRUE(bus_.Trace().Entries("ptp-data-out").empty());
    // The counterpart: the same entry point with data produces exactly one data phase, so the
    // empty trace above is meaningful.
    EXPECT_EQ(
        0u, KoMtpAbstraction::ExecuteMTPCommandSend(MtpCmd{kSendObjectInfo, {}}, &info, &response));
    EXPECT_EQ(0x2001, response.responseCode);
    const auto dataOut = bus_.Trace().Entries("ptp-data-out");
    ASSERT_EQ(1u, dataOut.size());
    EXPECT_EQ(60u, dataOut[0].length);

    // A camera that sends no data leaves the vector as it was.
    std::vector<unsigned char> received;
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommandRecv(MtpCmd{kGetObjectInfo, {0}}, &received,
                                                          &response));
    EXPECT_EQ(0xA488, response.responseCode);
    EXPECT_TRUE(received.empty());
    // Six parameters are one too many and are refused with 0x8003 before a request is built.
    EXPECT_EQ(0x8003u, KoMtpAbstraction::ExecuteMTPCommand(
                           MtpCmd{kGetObjectInfo, {1, 2, 3, 4, 5, 6}}, &response));
}

// With 60000 ms instead of 300, the transfer timeout cannot be the reason why an operation ends.
class UnboundedTransferTest : public KoMtpAbstractionTest {
protected:
    // Transfers of the stand-in that never end on their own within the test.
    UnboundedTransferTest() : KoMtpAbstractionTest(60000) {}
};

TEST_F(UnboundedTransferTest, ACameraUnpluggedDuringAnOperationEndsIt) {
    const auto camera = OpenOne();
    CameraFaults faults;
    // The camera leaves in the middle of the operation, after the session has been opened
    // normally.
    faults.unplugDuringTransaction = true;
    camera->SetFaults(faults);
    MtpRsp response;
    EXPECT_EQ(0xC105u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    // The second call finds the interface still marked as open, but the device refuses the
    // command, giving the same code.
    EXPECT_EQ(0xC105u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    // Closing still succeeds, because an unplug does not clear the flag; the caller has to close.
    EXPECT_EQ(0u, KoMtpAbstraction::CloseDevice());
}

// A camera that answers every transaction later than the calls wait, until told otherwise.
class LateAnswerTest : public UnboundedTransferTest {
protected:
    void OpenAnsweringLate() {
        CameraWaitLimits limits;
        // Well below the 150 ms delay, so each answer arrives after its call has stopped waiting.
        limits.operation = std::chrono::milliseconds(40);
        // Has to come before OpenOne, since OpenDevice hands the limits to the new device.
        KoMtpAbstraction::SetWaitLimits(limits);
        camera_ = OpenOne();
        faults_.delayPerTransactionMs = 150;
        // Set only after opening, so the session itself opens without delay.
        camera_->SetFaults(faults_);
    }
    // Takes away the delay and restores the default limits; the session stays open, so the next
    // operation runs on the same device.
    void AnswerInTime() {
        faults_.delayPerTransactionMs = 0;
        camera_->SetFaults(faults_);
        KoMtpAbstraction::SetWaitLimits(CameraWaitLimits());
    }

    std::shared_ptr<Simulator::SimulatedCamera> camera_;
    // Kept between the two helpers so that AnswerInTime changes the delay and nothing else.
    CameraFaults faults_;
};

TEST_F(LateAnswerTest, AnAnswerLaterThanTheWaitLimitCountsAsNoResponse) {
    OpenAnsweringLate();
    MtpRsp response;
    // Each attempt ends without a response, so the attempts run out just as they do when the
    // camera stays silent.
    EXPECT_EQ(0xC103u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    EXPECT_EQ(1u, CountLines(bus_.LogLines(), "MTP : ExecuteMTPCommandRecv Retry over"));
    // The late answers are dropped; the next operation gets its own.
    AnswerInTime();
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    // The usual answer with nothing queued, which shows that the session recovered from the
    // timeouts.
    EXPECT_EQ(0xA488, response.responseCode);
}

// Every attempt of a send that runs out of time carries the whole data again, and the late
// answers of those attempts do not reach the next operation.
TEST_F(LateAnswerTest, SendsThatRunOutOfTimeCarryTheirDataWithEveryAttempt) {
    OpenAnsweringLate();
    MtpRsp response;
    {
        // The inner scope ends the life of this data before the next operation, so a late attempt
        // that still referred to it would be using a destroyed vector.
        const std::vector<unsigned char> info = ObjectInfo(8);
        EXPECT_EQ(0xC103u, KoMtpAbstraction::ExecuteMTPCommandSend(MtpCmd{kSendObjectInfo, {}},
                                                                   &info, &response));
    }
    AnswerInTime();
    EXPECT_EQ(0u, KoMtpAbstraction::ExecuteMTPCommand(MtpCmd{kGetObjectInfo, {0}}, &response));
    const std::size_t sends = Commands(bus_.Trace(), kSendObjectInfo).size();
    // The exact number is left open; there must have been at least one retry for the comparison
    // below to mean anything.
    EXPECT_GT(sends, 1u);
    const auto dataOut = bus_.Trace().Entries("ptp-data-out");
    // As many data phases as commands, so no attempt went out without its data.
    ASSERT_EQ(sends, dataOut.size());
    for (const TraceEntry& entry : dataOut) {
        EXPECT_EQ(60u, entry.length);
    }
}

// The browser reports on its own thread while the camera thread copies the list.
TEST_F(KoMtpAbstractionTest, CountsWhileCamerasComeAndGo) {
    bus_.Browse();
    // Each camera is unplugged before the next is plugged in, so at most one is present at a time.
    std::thread plugging([&] {
        for (int i = 0; i < 5; ++i) {
            const auto camera = bus_.PlugApplicationCamera("KX-" + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            camera->Unplug();
        }
    });
    for (int i = 0; i < 50; ++i) {
        // Reads as "at most one": 0 and 1 are both correct, depending on the moment of the scan.
        EXPECT_GE(1u, Count(true));
    }
    // The thread uses bus_ and must finish before the fixture is torn down; destroying a joinable
    // thread would also end the process.
    plugging.join();
}

} // namespace
