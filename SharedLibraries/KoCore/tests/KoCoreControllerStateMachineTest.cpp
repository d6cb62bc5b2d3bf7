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

    void boot() { machine_.process_event(RequestBoot(makeNoArg())); }

    RecordingCoreCallback host_;
    FakeMtpControllerFactory cameras_;
    KoCoreController controller_;
    KoCoreControllerStateMachine machine_;
};

// Writes part of a message, then fails as a command with a bad field does.
class HalfWrittenCommand : public IIdcpCommand {
public:
    void Save(IArchiveSerializer& serializer) override {
        serializer.SetUint16(0);
        throw IDCP::CorruptedDataException("field not interpretable");
    }
    void Load(IArchiveDeserializer&) override {}
    ProtocolType GetProtocolType() const override { return PROTOCOL_TYPE_IDBP; }
    const XpStringT<char>& GetCommandName() const override { return name_; }

private:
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
    EXPECT_TRUE(host_.Statuses().empty());
    EXPECT_TRUE(host_.DownloadUrls().empty());

    boot();

    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses());
    ASSERT_EQ(2u, host_.DownloadUrls().size()) << "the task, then the device list";
    EXPECT_EQ("https://portal.example/t", host_.DownloadUrls()[0]);
    EXPECT_TRUE(host_.Errors().empty());
    EXPECT_NE(nullptr, machine_.state_cast<const KoCoreControllerState::ConditionChecking*>());
}

TEST_F(KoCoreControllerStateMachineTest, BootingMakesTheFactoryAndTheAnalyser) {
    machine_.initiate();
    EXPECT_EQ(nullptr, machine_.GetIdcpAnalyzer().get());

    boot();

    EXPECT_NE(nullptr, machine_.GetCommandCreator().get());
    EXPECT_NE(nullptr, machine_.GetIdcpAnalyzer().get());
}

TEST_F(KoCoreControllerStateMachineTest, ASuccessfulTaskDownloadKeepsTheTaskAndChecksConditions) {
    const std::vector<unsigned char> task = {'<', 'x', '/', '>'};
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

    EXPECT_EQ(std::vector<std::string>{""}, host_.DownloadUrls());
}

TEST_F(KoCoreControllerStateMachineTest, ASecondDeviceAccessLockKeepsTheController) {
    machine_.initiate();
    EXPECT_TRUE(machine_.tryToGetDeviceAccessLock());
    EXPECT_TRUE(machine_.tryToGetDeviceAccessLock());

    EXPECT_EQ(1u, cameras_.Created().size());
}

TEST_F(KoCoreControllerStateMachineTest, ReleasingTheDeviceAccessLockClosesAndStopsTheController) {
    machine_.initiate();
    machine_.tryToGetDeviceAccessLock();

    machine_.releaseDeviceAccessLock();

    EXPECT_EQ(nullptr, machine_.GetMtpController().get());
    ASSERT_EQ(1u, cameras_.Created().size());
    ASSERT_EQ(1u, cameras_.Created()[0]->Requests().size());
    EXPECT_EQ(MTP_REQUEST_CLOSE_DEVICE, cameras_.Created()[0]->Requests()[0].type);
    EXPECT_FALSE(cameras_.Created()[0]->Running());
}

TEST_F(KoCoreControllerStateMachineTest, SendingWithoutACameraControllerFails) {
    machine_.initiate();
    boot();

    EXPECT_EQ(kXpErrGeneric, machine_.SendBye());
}

TEST_F(KoCoreControllerStateMachineTest, ACommandThatCannotBeWrittenIsNotSent) {
    machine_.initiate();
    boot();
    machine_.tryToGetDeviceAccessLock();

    EXPECT_EQ(kIdcpErrNotInterpretable,
              machine_.SendCommand(XpSharedPtr<IIdcpCommand>(new HalfWrittenCommand())));
    ASSERT_EQ(kXpErrSuccess, machine_.SendBye());
    machine_.releaseDeviceAccessLock();

    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    ASSERT_EQ(2u, requests.size()) << "the Bye, then the close";
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, requests[0].type);
    EXPECT_EQ(28u, requests[0].message.size());
}

TEST_F(KoCoreControllerStateMachineTest, DestroyingTheMachineStopsItsCameraController) {
    {
        KoCoreControllerStateMachine machine(controller_);
        machine.initiate();
        machine.tryToGetDeviceAccessLock();
        machine.process_event(RequestBoot(makeNoArg()));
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

    ASSERT_EQ(kXpErrSuccess, machine_.SendNetworkData(7, {0x01, 0x02, 0x03}));

    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, requests[0].type);
    IdcpCommandCreator reader{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    BinaryArchiveDeserializerByte bytes(requests[0].message);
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
    cameras_.Created()[0]->FailSynchronousSendsWith(0xC407);

    EXPECT_EQ(XpError(0xC407), machine_.SendNetworkData(7, {0x01}));
}

TEST_F(KoCoreControllerStateMachineTest, NetworkDataWithoutACameraControllerFails) {
    machine_.initiate();
    boot();

    EXPECT_EQ(kXpErrGeneric, machine_.SendNetworkData(7, {0x01}));
}

} // namespace
