/*
 * Drives the state machine synchronously: process_event returns after the event and whatever its
 * reactions posted have been handled, so results can be checked at once. A machine must be
 * initiated first, and RequestBoot then takes it from Booting to Idling. Downloads are answered by
 * the recording host in the order they were scripted, the task before the device list. The fake
 * factory keeps the camera controllers it created, so their requests can still be read after the
 * machine has let go of them.
 */
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "BinaryArchiverByte.h"
#include "IdbpCommandCreator.h"
#include "IdcpExceptions.h"
#include "KCCStateBooting.h"
#include "KCCStateConditionChecking.h"
#include "KCCStateIdling.h"
#include "KoCoreController.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"
#include "KoCoreResultCodes.h"
#include "MtpRequestTypes.h"
#include "TcptCommands.h"
#include "support/FakeMtpController.h"
#include "support/RecordingCoreCallback.h"
#include "support/RunningSequence.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using Download = RecordingCoreCallback::Download;
using namespace KoCoreControllerEvent;

// The machine driven directly on the test's thread; its controller is never started.
class KoCoreControllerStateMachineTest : public ::testing::Test {
protected:
    KoCoreControllerStateMachineTest() : controller_(&host_, cameras_), machine_(controller_) {}

    // Needs an initiated machine. The two steps are kept apart so that a test can send events
    // while the machine is still in Booting.
    void boot() { machine_.process_event(RequestBoot(makeNoArg())); }

    RecordingCoreCallback host_;
    FakeMtpControllerFactory cameras_;
    KoCoreController controller_;
    // Declared last and so destroyed first, while the controller it refers to still exists.
    KoCoreControllerStateMachine machine_;
};

// Writes part of a message, then fails as a command with a bad field does.
class HalfWrittenCommand : public IIdcpCommand {
public:
    // The throw comes after the first bytes are written, which is what lets a test see whether
    // those bytes leak into the next message.
    void Save(IArchiveSerializer& serializer) override {
        serializer.SetUint16(0);
        throw IDCP::CorruptedDataException("field not interpretable");
    }
    void Load(IArchiveDeserializer&) override {}
    ProtocolType GetProtocolType() const override { return PROTOCOL_TYPE_IDBP; }
    const XpStringT<char>& GetCommandName() const override { return name_; }

private:
    // Held as a member because GetCommandName returns a reference.
    XpStringT<char> name_;
};

// In the other order the cancel would meet the started sequence instead of Idling.
TEST_F(KoCoreControllerStateMachineTest, BootingHoldsACancelAndAStartForIdlingInTheirOrder) {
    host_.ScriptDownload(Download::Answer, {'t'});
    host_.ScriptDownload(Download::Answer, RunningSequence::kDeviceList);
    machine_.initiate();
    machine_.process_event(RequestCancel(makeNoArg()));
    machine_.process_event(RequestStartDownloadingWithURL(
        makeAnArg(KEY_URL, std::string("https://portal.example/t"))));
    // Neither event may show an effect yet: no cancel status and no download.
    EXPECT_TRUE(host_.Statuses().empty());
    EXPECT_TRUE(host_.DownloadUrls().empty());

    boot();

    // The cancel was answered in Idling, where there was nothing to stop, and the start came after
    // it and ran on to the condition check.
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses());
    ASSERT_EQ(2u, host_.DownloadUrls().size()) << "the task, then the device list";
    EXPECT_EQ("https://portal.example/t", host_.DownloadUrls()[0]);
    EXPECT_TRUE(host_.Errors().empty());
    // The pointer form of state_cast gives null when the machine is not in that state.
    EXPECT_NE(nullptr, machine_.state_cast<const KoCoreControllerState::ConditionChecking*>());
}

// The machine with its own queue open to the test, which plays an event that a reaction
// posts.
class PostingMachine : public KoCoreControllerStateMachine {
public:
    using KoCoreControllerStateMachine::KoCoreControllerStateMachine;
    using KoCoreControllerStateMachine::post_event;
};

// One booted machine per table case, driven on the test's thread.
struct PostingSetup {
    PostingSetup() : controller(&host, cameras), machine(controller) {}

    // Unlike the fixture's boot, this one also initiates the machine.
    void boot() {
        machine.initiate();
        machine.process_event(RequestBoot(makeNoArg()));
    }

    // The machine comes last because it uses the controller, which in turn uses the host and the
    // factory; destruction runs the other way round.
    RecordingCoreCallback host;
    FakeMtpControllerFactory cameras;
    KoCoreController controller;
    PostingMachine machine;
};

struct PassingStateCase {
    const char* state;
    // The download during which the cancel is posted: 1 the task, 2 the device list.
    std::size_t download;
};

// These states take the step their predecessor posted within the same event, so nothing
// from outside reaches them; a cancel that the reaction before them puts into the
// machine's queue still must be answered there.
TEST_F(KoCoreControllerStateMachineTest, ACancelInAStateThatOnlyPassesOnIsAnswered) {
    const PassingStateCase cases[] = {
        {"DeviceInfoListRetrieving", 1},
        {"DeviceCountAsking", 2},
    };
    for (const PassingStateCase& c : cases) {
        SCOPED_TRACE(c.state);
        PostingSetup setup;
        RecordingCoreCallback& host = setup.host;
        host.ScriptDownload(Download::Answer, {'t'});
        host.ScriptDownload(Download::Answer, RunningSequence::kDeviceList);
        // post_event only queues. The cancel is handled after the reaction that runs the download
        // has finished, which puts it into the state that follows.
        const std::function<void()> cancel = [&] {
            setup.machine.post_event(RequestCancel(makeNoArg()));
        };
        // For download 1 the cancel runs in the task download. For download 2 the first hook
        // installs the cancel as the hook of the next download, the device list. The captured
        // references stay valid because the downloads happen within process_event below.
        host.RunInNextDownload(c.download == 1 ? cancel : [&] { host.RunInNextDownload(cancel); });
        setup.boot();

        setup.machine.process_event(RequestStartDownloadingWithURL(
            makeAnArg<UrlArgument>(std::string("https://portal.example/t"))));

        EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host.Statuses());
        EXPECT_TRUE(host.Errors().empty());
        // One URL in the first case, where the cancel came before the device list was fetched, and
        // two in the second.
        EXPECT_EQ(c.download, host.DownloadUrls().size()) << "nothing downloaded after the cancel";
        EXPECT_NE(nullptr, setup.machine.state_cast<const KoCoreControllerState::Idling*>());
        ASSERT_EQ(1u, setup.cameras.Created().size());
        // The camera controller was created and closed again with no count request in between.
        EXPECT_EQ(std::vector<std::string>{"close"}, setup.cameras.Created()[0]->Trace())
            << "nothing was counted";
    }
}

// The arguments put into a failure and what the host and the camera should see of them.
struct ErrorHandleCase {
    const char* name;
    // Fills the map before the request is made. An argument that is left out stays absent and is
    // not set to a default.
    std::function<void(ArgumentMap&)> arguments;
    std::vector<RecordingCoreCallback::ErrorReport> reported;
    std::vector<std::string> trace;
};

// What ErrorHandling does with the arguments of a failure. The failing state's own request
// is played by one posted during the task download that fails, so it is handled first.
TEST_F(KoCoreControllerStateMachineTest, ErrorHandlingReportsWhatTheFailureCarries) {
    // Without a device code the report carries 0, and without an error nothing is reported, though
    // the camera is closed all the same. The session flag is what adds the Bye.
    const ErrorHandleCase cases[] = {
        {"the camera's code",
         [](ArgumentMap& a) {
             Write<CoreErrorArgument>(a, CoreError::ErrorFromDevice);
             Write<DeviceResultCodeArgument>(a, 503);
         },
         {{CoreError::ErrorFromDevice, 503}},
         {"close"}},
        {"no code",
         [](ArgumentMap& a) { Write<CoreErrorArgument>(a, CoreError::FailedModeSwitch); },
         {{CoreError::FailedModeSwitch, 0}},
         {"close"}},
        {"no error", [](ArgumentMap&) {}, {}, {"close"}},
        {"inside the IDBP exchange",
         [](ArgumentMap& a) {
             Write<InIdbpSessionArgument>(a, true);
             Write<CoreErrorArgument>(a, CoreError::NetworkConnectionError);
         },
         {{CoreError::NetworkConnectionError, 0}},
         {"Bye", "close"}},
    };
    for (const ErrorHandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PostingSetup setup;
        ArgumentMapPtr arguments(new ArgumentMap());
        c.arguments(*arguments);
        // Posting from within the download queues this request ahead of the one that the failing
        // download causes. When the second arrives the machine is already back in Idling, so it
        // adds no report.
        setup.host.RunInNextDownload(
            [&] { setup.machine.post_event(RequestErrorHandle(arguments)); });
        setup.boot();
        // Taken after the boot, because entering Idling closes a controller that was acquired
        // earlier. Without one there would be no trace to compare.
        setup.machine.tryToGetDeviceAccessLock();

        // No answer is scripted for this setup, so the download fails after the hook has run.
        setup.machine.process_event(RequestStartDownloadingWithURL(makeNoArg()));

        EXPECT_EQ(c.reported, setup.host.Errors())
            << "the failed download's own report found Idling";
        ASSERT_EQ(1u, setup.cameras.Created().size());
        EXPECT_EQ(c.trace, setup.cameras.Created()[0]->Trace()) << "a Bye goes ahead of the close";
    }
}

TEST_F(KoCoreControllerStateMachineTest, BootingMakesTheFactoryAndTheAnalyser) {
    machine_.initiate();
    // Null until the boot, so a message that arrives earlier has nothing to read it.
    EXPECT_EQ(nullptr, machine_.GetIdcpAnalyzer().get());

    boot();

    EXPECT_NE(nullptr, machine_.GetCommandCreator().get());
    EXPECT_NE(nullptr, machine_.GetIdcpAnalyzer().get());
}

TEST_F(KoCoreControllerStateMachineTest, ASuccessfulTaskDownloadKeepsTheTaskAndChecksConditions) {
    const std::vector<unsigned char> task = {'<', 'x', '/', '>'};
    // The task is arbitrary bytes: the machine keeps it as it came and gets as far as the
    // condition check with it.
    host_.ScriptDownload(Download::Answer, task);
    host_.ScriptDownload(Download::Answer, RunningSequence::kDeviceList);
    machine_.initiate();
    boot();

    machine_.process_event(RequestStartDownloadingWithURL(
        makeAnArg(KEY_URL, std::string("https://portal.example/t"))));

    EXPECT_NE(nullptr, machine_.state_cast<const KoCoreControllerState::ConditionChecking*>());
    ASSERT_NE(nullptr, machine_.GetTaskData().get());
    EXPECT_EQ(task, *machine_.GetTaskData());
    EXPECT_TRUE(host_.Errors().empty());
}

TEST_F(KoCoreControllerStateMachineTest, AStartWithoutAUrlDownloadsTheEmptyUrl) {
    machine_.initiate();
    boot();

    machine_.process_event(RequestStartDownloadingWithURL(makeNoArg()));

    // A missing URL argument does not stop the start; the host is still asked for one download.
    EXPECT_EQ(std::vector<std::string>{""}, host_.DownloadUrls());
}

TEST_F(KoCoreControllerStateMachineTest, ASecondDeviceAccessLockKeepsTheController) {
    machine_.initiate();
    EXPECT_TRUE(machine_.tryToGetDeviceAccessLock());
    // The second call also returns true but reuses what the first one made, so callers need not
    // check whether they hold the lock already.
    EXPECT_TRUE(machine_.tryToGetDeviceAccessLock());

    EXPECT_EQ(1u, cameras_.Created().size());
}

TEST_F(KoCoreControllerStateMachineTest, ReleasingTheDeviceAccessLockClosesAndStopsTheController) {
    machine_.initiate();
    machine_.tryToGetDeviceAccessLock();

    machine_.releaseDeviceAccessLock();

    // The machine drops its pointer, while the factory's record still gives access to the closed
    // controller.
    EXPECT_EQ(nullptr, machine_.GetMtpController().get());
    ASSERT_EQ(1u, cameras_.Created().size());
    ASSERT_EQ(1u, cameras_.Created()[0]->Requests().size());
    EXPECT_EQ(MTP_REQUEST_CLOSE_DEVICE, cameras_.Created()[0]->Requests()[0].type);
    EXPECT_FALSE(cameras_.Created()[0]->Running());
}

TEST_F(KoCoreControllerStateMachineTest, SendingWithoutACameraControllerFails) {
    machine_.initiate();
    boot();

    // The machine is booted and has its command creator, so the missing camera controller is what
    // makes the send fail.
    EXPECT_EQ(kXpErrGeneric, machine_.SendBye());
}

TEST_F(KoCoreControllerStateMachineTest, ACommandThatCannotBeWrittenIsNotSent) {
    machine_.initiate();
    boot();
    machine_.tryToGetDeviceAccessLock();

    // The exception thrown in Save does not escape; it comes back as this result code.
    EXPECT_EQ(kIdcpErrNotInterpretable,
              machine_.SendCommand(XpSharedPtr<IIdcpCommand>(new HalfWrittenCommand())));
    ASSERT_EQ(kXpErrSuccess, machine_.SendBye());
    machine_.releaseDeviceAccessLock();

    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    ASSERT_EQ(2u, requests.size()) << "the Bye, then the close";
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, requests[0].type);
    // The length of the Bye by itself. Bytes left over from the half-written command would make
    // the message longer than 28.
    EXPECT_EQ(28u, requests[0].message.size());
}

// The inner block ends the machine's life before the checks. The factory belongs to the fixture
// and keeps its record.
TEST_F(KoCoreControllerStateMachineTest, DestroyingTheMachineStopsItsCameraController) {
    {
        KoCoreControllerStateMachine machine(controller_);
        machine.initiate();
        machine.tryToGetDeviceAccessLock();
        machine.process_event(RequestBoot(makeNoArg()));
        // Booting led into Idling, which closed the first controller, so this call creates a
        // second one. It is still held at the end of the block and must be stopped by the
        // destructor.
        machine.tryToGetDeviceAccessLock();
    }
    ASSERT_EQ(2u, cameras_.Created().size()) << "Idling closed the first one";
    EXPECT_FALSE(cameras_.Created()[1]->Running());
}

TEST_F(KoCoreControllerStateMachineTest,
       NetworkDataReachesTheCameraAsSendDataBeforeTheCallReturns) {
    machine_.initiate();
    boot();
    machine_.tryToGetDeviceAccessLock();

    // The request is looked for right after the return, with no waiting, so an asynchronous send
    // would fail the test.
    ASSERT_EQ(kXpErrSuccess, machine_.SendNetworkData(7, {0x01, 0x02, 0x03}));

    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, requests[0].type);
    IdcpCommandCreator reader{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    BinaryArchiveDeserializerByte bytes(requests[0].message);
    // The bytes are parsed back with a separate creator of the same version. The dynamic cast
    // gives null for another command class, hence the assertion before the fields are read.
    const XpSharedPtr<TcptSendDataCommand> sent(reader.Create(bytes),
                                                XpSharedPtrDetail::tagDynamicCast());
    ASSERT_NE(nullptr, sent.get());
    EXPECT_EQ(7u, sent->GetId());
    EXPECT_EQ((std::vector<unsigned char>{0x01, 0x02, 0x03}), sent->GetData());
}

TEST_F(KoCoreControllerStateMachineTest, NetworkDataThatTheCameraRefusesGivesTheCameraCode) {
    machine_.initiate();
    boot();
    machine_.tryToGetDeviceAccessLock();
    // Possible only after the lock has been taken, since that is what creates the controller.
    cameras_.Created()[0]->FailSynchronousSendsWith(0xC407);

    // The camera's code comes back unchanged and is not turned into a general error.
    EXPECT_EQ(XpError(0xC407), machine_.SendNetworkData(7, {0x01}));
}

TEST_F(KoCoreControllerStateMachineTest, NetworkDataWithoutACameraControllerFails) {
    machine_.initiate();
    boot();

    // With no camera to give a code, the result is the generic error, the same as for SendBye.
    EXPECT_EQ(kXpErrGeneric, machine_.SendNetworkData(7, {0x01}));
}

} // namespace
