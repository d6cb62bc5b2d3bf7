/*
 * Runs a real KoCoreController, worker thread included, between a host that records reports and
 * downloads and a factory of fake camera request controllers. Tests script the host and the
 * cameras first, then call the controller's public operations or post messages straight into its
 * queue. A check for another instance travels through that same queue, so its answer marks the
 * point where earlier messages have been handled; it also leaves a camera request controller
 * behind, which the expected counts take into account. Tests that need the worker to be busy hold
 * it inside a download and release it later from the test thread.
 */
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "KoCoreController.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreResultCodes.h"
#include "MtpRequestTypes.h"
#include "XpSystemInfo.h"
#include "support/FakeMtpController.h"
#include "support/RecordingCoreCallback.h"
#include "support/RunningSequence.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using Download = RecordingCoreCallback::Download;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using namespace KoCoreControllerEvent;

const std::vector<unsigned char> kTask = {'t', 'a', 's', 'k'};

// A running controller between a recording host and fake camera request controllers.
class KoCoreControllerTest : public ::testing::Test {
protected:
    // The controller works on references to host_ and cameras_, which are members of the fixture
    // and so exist before SetUp and after TearDown.
    void SetUp() override { controller_ = KoCoreController::Create(&host_, cameras_); }

    // Deletes the controller while the host and the cameras still exist. A test that has deleted
    // it already sets controller_ to null, which makes this call harmless.
    void TearDown() override { IKoCoreController::DeleteInstance(controller_); }

    // Returns once the worker has handled everything posted before: the check is a
    // request through the same queue.
    void waitForWorker() {
        // Starts as true so that the last assertion can hold only if the check really wrote its
        // answer. A failed assertion here leaves this helper, not the test that called it.
        bool otherInstance = true;
        ASSERT_EQ(kXpErrSuccess, controller_->CheckOtherInstance(&otherInstance));
        ASSERT_FALSE(otherInstance);
    }

    // Takes over the raw event: the shared pointer made here becomes its owner, so callers pass a
    // fresh object and do not delete it.
    void post(KoMessage* event) { controller_->PostMessage(XpSharedPtr<KoMessage>(event)); }

    RecordingCoreCallback host_;
    FakeMtpControllerFactory cameras_;
    KoCoreController* controller_ = nullptr;
};

TEST_F(KoCoreControllerTest, CreateAndDeleteLeaveNothingBehind) {
    IKoCoreController::DeleteInstance(controller_);
    // Without this, TearDown would delete the same controller a second time.
    controller_ = nullptr;

    EXPECT_TRUE(host_.Statuses().empty());
    EXPECT_TRUE(host_.Errors().empty());
    // Creation alone makes no camera request controller; the first one appears with a check or a
    // start.
    EXPECT_TRUE(cameras_.Created().empty());
}

TEST_F(KoCoreControllerTest, DeleteInstanceAcceptsNull) {
    IKoCoreController::DeleteInstance(nullptr);
}

TEST_F(KoCoreControllerTest, CheckOtherInstanceAnswersNoneAndLeavesARunningCameraController) {
    // The opposite of the expected answer, so an unwritten value would fail the test.
    bool otherInstance = true;
    EXPECT_EQ(kXpErrSuccess, controller_->CheckOtherInstance(&otherInstance));
    EXPECT_FALSE(otherInstance);

    ASSERT_EQ(1u, cameras_.Created().size());
    EXPECT_TRUE(cameras_.Created()[0]->Running());

    waitForWorker();
    EXPECT_EQ(1u, cameras_.Created().size()) << "a second check keeps the controller it finds";
}

TEST_F(KoCoreControllerTest, CheckOtherInstanceRefusesANullAnswer) {
    EXPECT_EQ(kXpErrMissingArgument, controller_->CheckOtherInstance(nullptr));
    // The null is refused before anything reaches a camera: a check that ran would have left one
    // controller in this list.
    EXPECT_TRUE(cameras_.Created().empty());
}

TEST_F(KoCoreControllerTest, CheckOtherInstanceOnAStoppedControllerAnswersStopped) {
    // Stopping is separate from deleting: the object stays usable here and TearDown still deletes
    // it.
    controller_->RequestStopAndWaitUntilDone();

    bool otherInstance = true;
    EXPECT_EQ(kXpErrStopped, controller_->CheckOtherInstance(&otherInstance));
    EXPECT_TRUE(otherInstance) << "the answer is written only when there is one";
}

// The machine has booted before it answers the check, so Idling does not close the
// camera request controller that the check made for this start.
TEST_F(KoCoreControllerTest, RequestDownloadStraightAfterCreationStartsTheSequence) {
    cameras_.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    // Scripted answers are used up in order: the first download gets the task, the second the
    // device list. With the count held after that, the sequence stays at a known place while the
    // test looks at it.
    host_.ScriptDownload(Download::Answer, kTask);
    host_.ScriptDownload(Download::Answer, RunningSequence::kDeviceList);
    EXPECT_EQ(kXpErrSuccess, controller_->RequestDownload("https://portal.example/task?id=1"));

    ASSERT_TRUE(host_.WaitForDownloads(2));
    // The second download is recorded before the worker has finished with its answer. Waiting here
    // lets the worker handle that message to its end before the lists are read.
    waitForWorker();
    EXPECT_EQ("https://portal.example/task?id=1", host_.DownloadUrls()[0]);
    EXPECT_TRUE(host_.Errors().empty());
    // One controller serves both steps: the check inside RequestDownload made it and the start
    // took it over. A second entry would mean that the first had been closed in between.
    ASSERT_EQ(1u, cameras_.Created().size());
    EXPECT_TRUE(cameras_.Created()[0]->WaitUntilIdle());
    EXPECT_EQ(std::vector<std::string>{"count"}, cameras_.Created()[0]->Trace()) << "never closed";
    EXPECT_TRUE(cameras_.Created()[0]->Running());
}

TEST_F(KoCoreControllerTest, RequestDownloadPassesAnEmptyUrlOn) {
    EXPECT_EQ(kXpErrSuccess, controller_->RequestDownload(""));

    ASSERT_TRUE(host_.WaitForDownloads(1));
    // The URL is not validated on the way: the empty text reaches the host as one ordinary
    // download request.
    EXPECT_EQ(std::vector<std::string>{""}, host_.DownloadUrls());
}

TEST_F(KoCoreControllerTest, CancelInIdlingReportsCancelledOnly) {
    // Success means that the cancel was posted. Its effect shows up later in the host's statuses,
    // hence the wait before they are read.
    EXPECT_EQ(kXpErrSuccess, controller_->RequestCancel());
    waitForWorker();

    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses());
    EXPECT_TRUE(host_.Errors().empty());
    EXPECT_TRUE(host_.DownloadUrls().empty());
}

TEST_F(KoCoreControllerTest, EventsWithoutAReactionInIdlingAreDropped) {
    // These calls return success although nothing reacts to them, because the result covers the
    // posting and not the handling.
    EXPECT_EQ(kXpErrSuccess, controller_->ConfirmedDeviceConnection());
    EXPECT_EQ(kXpErrSuccess, controller_->ConfirmedExclusiveApplications());
    EXPECT_EQ(kXpErrSuccess, controller_->RequestRetryForDeviceBusy());
    post(new KoMessage(EVENT_MESSAGE_ID, makeNoArg()));
    post(new KoMessage(2, makeNoArg()));
    // The cancel comes last as a marker: its single status shows that the machine is still in
    // Idling after the five dropped events and still handles messages.
    controller_->RequestCancel();
    waitForWorker();

    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses());
    EXPECT_TRUE(host_.Errors().empty());
}

TEST_F(KoCoreControllerTest, AFailedTaskDownloadGivesOneUnknownErrorAndClosesTheCamera) {
    host_.ScriptDownload(Download::Refuse);
    controller_->RequestDownload("https://portal.example/task");
    // RequestDownload has returned with the start merely posted, so the cancel queues up behind it
    // and is handled after the failure.
    controller_->RequestCancel();
    waitForWorker();

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), host_.Errors());
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses())
        << "the cancel that followed was handled in Idling";
    ASSERT_EQ(2u, cameras_.Created().size())
        << "Idling closed the first controller, the probe made a second";
    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    // Exactly one request means that the sequence failed before it counted or opened a camera; the
    // close came from the return to Idling. The size is asserted first because the next line
    // indexes the list.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(MTP_REQUEST_CLOSE_DEVICE, requests[0].type);
    EXPECT_FALSE(cameras_.Created()[0]->Running());
}

TEST_F(KoCoreControllerTest, ADownloadThatThrowsGivesOneUnknownErrorAndTheMachineGoesOn) {
    // The two outcomes are used in order: the first download throws, the second is refused.
    host_.ScriptDownload(Download::Throw);
    host_.ScriptDownload(Download::Refuse);
    controller_->RequestDownload("https://portal.example/first");
    controller_->RequestCancel();
    controller_->RequestDownload("https://portal.example/second");
    waitForWorker();

    // Two URLs show that the second start was accepted, so the exception had brought the machine
    // back to a state that takes starts.
    EXPECT_EQ(2u, host_.DownloadUrls().size());
    EXPECT_EQ(
        (std::vector<ErrorReport>{{CoreError::UnknownError, 0}, {CoreError::UnknownError, 0}}),
        host_.Errors())
        << "one report for the throw, one for the refusal that followed";
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses());
}

TEST_F(KoCoreControllerTest, AFailureThatEscapesTheMachineStartsItAgain) {
    // The download fails, and the report of that failure throws in turn. The exception therefore
    // leaves the machine's own error handling, unlike one thrown by the download itself.
    host_.ThrowOnNextErrorReport();
    controller_->RequestDownload("https://portal.example/task");
    controller_->RequestCancel();
    waitForWorker();

    // One entry: the restart neither repeats the report that threw nor adds another for the throw.
    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), host_.Errors());
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully}, host_.Statuses())
        << "the new machine handles the next event in Idling";
    ASSERT_FALSE(cameras_.Created().empty());
    EXPECT_FALSE(cameras_.Created()[0]->Running())
        << "the old machine's camera controller was stopped";
}

TEST_F(KoCoreControllerTest, ACameraControllerThatDoesNotStartIsDropped) {
    // Applies to the check as well as to the start, so both attempts to get a running camera
    // controller fail.
    cameras_.FailStarts();
    host_.ScriptDownload(Download::Answer, kTask);

    // The check still answers that there is no other instance, so the call succeeds and the start
    // is posted. The USB error arrives later through the callback, which is why the test waits for
    // it.
    EXPECT_EQ(kXpErrSuccess, controller_->RequestDownload("https://portal.example/task"));
    ASSERT_TRUE(host_.WaitForErrors(1));

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UsbConnectionError, 0}}), host_.Errors());
    EXPECT_EQ(2u, cameras_.Created().size()) << "the check and the start each tried one";
}

// The check made a controller, then a failed sequence went back to Idling and closed it
// before the next start arrived.
TEST_F(KoCoreControllerTest, AStartAfterTheCheckedControllerWasClosedGetsANewOne) {
    cameras_.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    host_.ScriptDownload(Download::Refuse);
    host_.ScriptDownload(Download::Answer, kTask);
    host_.ScriptDownload(Download::Answer, RunningSequence::kDeviceList);
    // This wait is also the check that makes the first camera controller.
    waitForWorker();
    // Posted directly because RequestDownload would run a check first, and that check would make
    // the new controller before the start could.
    post(new RequestStartDownloadingWithURL(
        makeAnArg(KEY_URL, std::string("https://portal.example/first"))));
    post(new RequestStartDownloadingWithURL(
        makeAnArg(KEY_URL, std::string("https://portal.example/second"))));
    // Three downloads: the refused first task, the second task and its device list.
    ASSERT_TRUE(host_.WaitForDownloads(3));
    waitForWorker();

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), host_.Errors())
        << "only the refused download failed";
    // The first entry was made by the check and closed in Idling, the second was made by the
    // second start. The wait just above finds the second one running and adds none.
    ASSERT_EQ(2u, cameras_.Created().size());
    EXPECT_TRUE(cameras_.Created()[1]->Running());
}

TEST_F(KoCoreControllerTest, AStopWinsOverWaitingMessages) {
    host_.HoldNextDownload();
    controller_->RequestDownload("https://portal.example/task");
    // From here on the worker is known to be inside the download, so the cancels that follow must
    // stay in the queue.
    ASSERT_TRUE(host_.WaitForDownloads(1));
    controller_->RequestCancel();
    controller_->RequestCancel();

    // The stop blocks until the worker has ended, and the worker is held until this test releases
    // it. On the test's own thread the two would wait for each other.
    std::thread stopper([this] { controller_->RequestStopAndWaitUntilDone(); });
    // The worker is held in the download, so the check can only end through the stop.
    bool otherInstance = false;
    EXPECT_EQ(kXpErrStopped, controller_->CheckOtherInstance(&otherInstance));
    // Released only after the check has been answered, which shows that the answer did not depend
    // on the worker coming free.
    host_.ReleaseHeldDownload();
    stopper.join();

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), host_.Errors())
        << "the message in hand was finished";
    EXPECT_TRUE(host_.Statuses().empty()) << "the waiting cancels were never handled";
}

// A host that calls back from inside its download would wait for the worker it holds.
TEST_F(KoCoreControllerTest, TheBlockingOperationsRefuseTheWorkerThreadInsteadOfWaiting) {
    // Shared with the worker, which still writes them when a failed test has returned.
    const std::shared_ptr<std::pair<XpError, XpError>> outcome(new std::pair<XpError, XpError>());
    // A copy of the pointer, so that the closure reaches the controller without going through the
    // fixture.
    KoCoreController* controller = controller_;
    host_.RunInNextDownload([outcome, controller] {
        bool otherInstance = false;
        outcome->first = controller->CheckOtherInstance(&otherInstance);
        outcome->second = controller->RequestDownload("https://portal.example/again");
    });
    controller_->RequestDownload("https://portal.example/task");

    // The error is reported after the download has returned, and both results are stored inside
    // the download. Once this wait ends, the pair is complete and can be read.
    ASSERT_TRUE(host_.WaitForErrors(1)) << "the worker came back from the download";
    EXPECT_EQ(kXpErrThreadJoinSelf, outcome->first);
    // The refused check comes back under its own code, while RequestDownload turns the same
    // refusal into the generic one.
    EXPECT_EQ(kXpErrGeneric, outcome->second);
    waitForWorker();
    EXPECT_EQ(std::vector<std::string>{"https://portal.example/task"}, host_.DownloadUrls())
        << "the refused start posted nothing";
}

// The destructor must not free what the worker still uses: it joins the worker first.
TEST_F(KoCoreControllerTest, DeletingTheControllerWaitsForTheWorkerFirst) {
    host_.HoldNextDownload();
    controller_->RequestDownload("https://portal.example/task");
    ASSERT_TRUE(host_.WaitForDownloads(1));

    // Deletes on a second thread because the destructor blocks until the held worker ends, and
    // this thread has to release it.
    std::thread deleter([this] { delete controller_; });
    bool otherInstance = false;
    EXPECT_EQ(kXpErrStopped, controller_->CheckOtherInstance(&otherInstance))
        << "the stop came first";
    // Until this release the worker stays in the download, so the deleter cannot get past its join
    // before the check has been answered.
    host_.ReleaseHeldDownload();
    deleter.join();
    controller_ = nullptr;

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), host_.Errors());
    EXPECT_FALSE(cameras_.Created()[0]->Running());
}

TEST_F(KoCoreControllerTest, NetworkDataIsSentToTheCameraBeforeTheConnectionGoesOn) {
    // Makes the camera controller that the data goes to; without it Created() would be empty and
    // index 0 invalid.
    waitForWorker();
    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>{'G', 'E', 'T'});

    EXPECT_EQ(kXpErrSuccess, controller_->OnTcpRecvData(3, data));

    // Read without another wait: the request must already be there when OnTcpRecvData returns.
    const std::vector<FakeMtpController::Request> requests = cameras_.Created()[0]->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(MTP_REQUEST_SEND_MESSAGE, requests[0].type);
    // 26 bytes of framing plus the three of "GET" make 29.
    EXPECT_EQ(29u, requests[0].message.size())
        << "protocol type, header, identifier, length, three bytes";
}

TEST_F(KoCoreControllerTest, EnvironmentInformationHoldsTheSystemsFacts) {
    // The expected values come from the machine that runs the test, so it holds on different
    // systems.
    XpSystemInfo::platformType type = XpSystemInfo::platformType();
    int major = 0;
    int minor = 0;
    int patch = 0;
    ASSERT_EQ(kXpErrSuccess, XpSystemInfo::GetPlatformInfo(&type, &major, &minor, &patch));
    XpStringT<char> name;
    ASSERT_EQ(kXpErrSuccess, XpSystemInfo::GetPlatformName(name));
    const int architecture = XpSystemInfo::GetKernelArchitecture();

    IKoCoreController::CoreEnvironmentInformation info;
    ASSERT_EQ(kXpErrSuccess, controller_->GetEnvironmentInformation(info));

    // With an unknown architecture the gathering still succeeds but leaves the numbers at zero, so
    // the comparisons below would not apply.
    if (architecture == 0) {
        EXPECT_EQ(0, static_cast<int>(info.platformType))
            << "an unknown architecture leaves only zeros";
        return;
    }
    EXPECT_EQ(type, info.platformType);
    EXPECT_EQ(name, info.platformName);
    EXPECT_EQ(major, info.majorVersion);
    EXPECT_EQ(minor, info.minorVersion);
    EXPECT_EQ(patch, info.patchVersion);
    EXPECT_EQ(architecture, info.kernelArchitecture);
    EXPECT_TRUE(info.servicePackName.IsEmpty());
    EXPECT_TRUE(info.requiredComponents.empty());
}

// Reports are dropped and the downloads fail while nobody listens.
TEST(KoCoreControllerWithoutCallbackTest, TheSequenceRunsWithoutAnOwnerToReportTo) {
    // Declared before the controller is made and alive until after DeleteInstance, because the
    // controller keeps asking this factory for camera controllers.
    FakeMtpControllerFactory cameras;
    KoCoreController* controller = KoCoreController::Create(nullptr, cameras);

    EXPECT_EQ(kXpErrSuccess, controller->RequestDownload("https://portal.example/task"));
    EXPECT_EQ(kXpErrSuccess, controller->RequestCancel());
    bool otherInstance = true;
    // Queued behind the failed download and the cancel, so an answer shows that the worker got
    // through both without a callback.
    EXPECT_EQ(kXpErrSuccess, controller->CheckOtherInstance(&otherInstance));

    IKoCoreController::DeleteInstance(controller);
}

} // namespace
