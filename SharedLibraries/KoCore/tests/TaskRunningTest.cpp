/*
 * Runs a sequence up to the started task on a fake camera, then plays the camera's part and checks
 * what the sequence sends back, what the page is told and when the sequence returns to Idling.
 * Messages from the camera go in through deliver, which waits until they are handled, and the
 * results are read from the trace, the recording host and the captured log. For tunnels, loopback
 * sockets stand at the network end, so bytes travel between a real socket and the SendData
 * messages of the camera. The parameterised suites build on the same fixture and so start from the
 * same state.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "IdcpCommandCreator.h"
#include "KoCoreControllerEvent.h"
#include "support/LoopbackPeer.h"
#include "support/RunningSequence.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using Bytes = FakeIdcpCamera::Bytes;
using Notify = FakeIdcpCamera::Notify;
using Strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::HasSubstr;

// Boot enters Idling once; each sequence that ends enters it again.
std::size_t idlingEntries(const Strings& lines) {
    // Matches the text of the log, so the checks on Idling depend on the wording "state(Idling)".
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("state(Idling)") != std::string::npos;
        }));
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A sequence whose task runs on the fake camera; the test plays the camera's side of it.
class TaskRunningTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so each test can rely on a task that
    // has started and has sent nothing after StartTask.
    void SetUp() override {
        ASSERT_TRUE(sequence.Start());
        // Marks the end of the opening exchange. Everything in the trace from this index on was
        // caused by the test itself.
        startLength = sequence.Trace().size();
        ASSERT_EQ("StartTask", sequence.Trace().back());
    }

    FakeIdcpCamera& camera() { return sequence.cameras.Script().Camera(); }

    // The camera sends the message; returns once the sequence has handled it.
    void deliver(const Bytes& message) {
        // Settling after each message keeps the messages of a test in step: the effects of one are
        // complete before the next goes in. A failed ASSERT leaves only this helper, not the test
        // that called it.
        sequence.Camera()->Deliver(message);
        ASSERT_TRUE(sequence.Settle());
    }

    // What went to the camera since the task started.
    Strings sentSinceStart() const {
        const Strings trace = sequence.Trace();
        return Strings(trace.begin() + static_cast<long>(startLength), trace.end());
    }

    // Goes through all requests since the camera was opened, in the order they were sent. The name
    // is checked first, so only a Notify is handed to ReadNotify.
    std::vector<Notify> notifies() {
        std::vector<Notify> found;
        for (const FakeMtpController::Request& request : sequence.Camera()->Requests()) {
            if (camera().Name(request.message) == "Notify") {
                found.push_back(camera().ReadNotify(request.message));
            }
        }
        return found;
    }

    // The bytes the network sent towards the camera on the connection, waiting (bounded)
    // until at least count of them have arrived.
    std::string receivedByCamera(std::uint32_t id, std::size_t count) {
        // The network may split a stream into several SendData messages, so the payloads for this
        // id are joined in order. Each round starts from an empty string because Requests gives
        // the earlier messages again; keeping the old bytes would count them twice.
        std::string received;
        for (std::size_t messages = 1;; ++messages) {
            received.clear();
            for (const FakeMtpController::Request& request : sequence.Camera()->Requests()) {
                std::uint32_t sentId = 0;
                Bytes data;
                if (camera().ReadSendData(request.message, sentId, data) && sentId == id) {
                    received.append(data.begin(), data.end());
                }
            }
            // Each round waits for one more SendData message than the last. When the wait fails,
            // the bytes found so far are returned, and the caller's comparison shows what is
            // missing.
            if (received.size() >= count ||
                !sequence.Camera()->WaitUntilSent("SendData", messages)) {
                return received;
            }
        }
    }

    // Opens connection id to the listener as the camera would; the listener's end.
    LoopbackSocket connect(std::uint32_t id, LoopbackListener& listener) {
        // The port must already be listening when the camera's message goes in, which is why the
        // caller supplies the listener. This helper returns a value and so cannot use ASSERT;
        // callers check IsOpen on the socket they get.
        deliver(camera().Connect(id, "127.0.0.1", listener.Port()));
        return listener.Accept();
    }

    // Declared before the sequence so that it is capturing when the sequence boots. The expected
    // Idling counts include that first entry: 1 while the task runs, 2 after it has ended.
    CapturedLog log;
    RunningSequence sequence;
    std::size_t startLength = 0;
};

// Covers the four status numbers 0, 1, 2 and 7. The last has no meaning of its own and must reach
// the page as INVALID, with its 100 percent intact, instead of being dropped.
TEST_F(TaskRunningTest, ProgressIsRelayedOneForOneUntilTheCompleteEndsTheTask) {
    const std::vector<std::pair<int, int>> reports = {{0, 10}, {1, 40}, {2, 90}, {7, 100}};
    for (const auto& report : reports) {
        deliver(camera().Progress(report.first, report.second));
    }

    const std::vector<IKoCoreControllerCallback::CoreDLProgress> relayed = sequence.host.Progress();
    ASSERT_EQ(reports.size(), relayed.size());
    const std::vector<RestLikeProgressStatus> statuses = {
        REST_LIKE_PROGRESS_STATUS_DOWNLOADING, REST_LIKE_PROGRESS_STATUS_PROCESSING,
        REST_LIKE_PROGRESS_STATUS_UPLOADING, REST_LIKE_PROGRESS_STATUS_INVALID};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses[i], relayed[i].status);
        EXPECT_EQ(reports[i].second, relayed[i].percent);
        EXPECT_EQ("photo", std::string(relayed[i].name));
        EXPECT_EQ(1024, relayed[i].totalSize);
    }
    // Progress flows only towards the page; the camera gets no reply to it.
    EXPECT_TRUE(sequence.Trace().size() == startLength);

    deliver(camera().Complete(0));

    EXPECT_EQ((Strings{"Bye", "close"}), sentSinceStart());
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::CompleteDownload}, sequence.host.Statuses());
    EXPECT_TRUE(sequence.host.Errors().empty());
    // The completion is told as a status and adds no progress report of its own.
    EXPECT_EQ(reports.size(), sequence.host.Progress().size());
    EXPECT_EQ(2u, idlingEntries(log.Lines()));
}

TEST_F(TaskRunningTest, ACompleteWithACodeReportsTheCameraErrorWithThatCode) {
    for (const int code : {503, 500, 800}) {
        SCOPED_TRACE(code);
        // Each code needs a fresh sequence, since the Complete ends the task. The fixture's own
        // sequence stays in its running task and is not used here.
        RunningSequence run;
        ASSERT_TRUE(run.Start());
        run.Camera()->Deliver(run.cameras.Script().Camera().Complete(code));
        ASSERT_TRUE(run.host.WaitForErrors(1));
        ASSERT_TRUE(run.Settle());

        EXPECT_EQ((std::vector<ErrorReport>{{CoreError::ErrorFromDevice, code}}),
                  run.host.Errors());
        EXPECT_TRUE(run.host.Statuses().empty());
        const Strings trace = run.Trace();
        // The last three entries are compared because startLength belongs to the fixture's trace,
        // not to this run's. They also show that nothing was sent between StartTask and the Bye.
        EXPECT_EQ((Strings{"StartTask", "Bye", "close"}), Strings(trace.end() - 3, trace.end()));
    }
}

struct CancelCase {
    const char* name;
    // Given to the fake camera in this order, one for each CancelTask it receives.
    std::vector<std::pair<int, int>> answers; // status code, result code
    std::size_t cancelTasks;
    std::vector<CoreStatus> statuses;
    std::vector<ErrorReport> errors;
};

class CancelWhileRunningTest : public TaskRunningTest,
                               public ::testing::WithParamInterface<CancelCase> {};

// Status 200 with result 0 ends the task as cancelled, and 200 with result 10 makes the sequence
// ask again. Another status or result, such as 404 or result 3, ends it with UnknownError and no
// cancelled status. In all these cases the camera still gets its Bye and is closed.
TEST_P(CancelWhileRunningTest, TheCameraAnswerDecidesHowTheTaskEnds) {
    const CancelCase& cancel = GetParam();
    for (const auto& answer : cancel.answers) {
        camera().AnswerCancelTask(answer.first, answer.second);
    }

    sequence.Controller().RequestCancel();
    ASSERT_TRUE(sequence.Settle());
    // Only the refused cases wait for an error; in the others no report would come. Settling once
    // more lets the closing steps finish before the trace and the log are read.
    if (!cancel.errors.empty()) {
        ASSERT_TRUE(sequence.host.WaitForErrors(1));
        ASSERT_TRUE(sequence.Settle());
    }

    // For AskedAgainTwice this gives CancelTask three times, then Bye and close: one request and
    // two repeats.
    Strings expected(cancel.cancelTasks, "CancelTask");
    expected.insert(expected.end(), {"Bye", "close"});
    EXPECT_EQ(expected, sentSinceStart());
    EXPECT_EQ(cancel.statuses, sequence.host.Statuses());
    EXPECT_EQ(cancel.errors, sequence.host.Errors());
    EXPECT_EQ(2u, idlingEntries(log.Lines()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CancelWhileRunningTest,
    ::testing::Values(
        CancelCase{"AcceptedAtOnce", {{200, 0}}, 1, {CoreStatus::FinishToCancelSuccessfully}, {}},
        CancelCase{"AskedAgainTwice",
                   {{200, 10}, {200, 10}, {200, 0}},
                   3,
                   {CoreStatus::FinishToCancelSuccessfully},
                   {}},
        CancelCase{"RefusedByStatus", {{404, 0}}, 1, {}, {{CoreError::UnknownError, 0}}},
        CancelCase{"RefusedByResult", {{200, 3}}, 1, {}, {{CoreError::UnknownError, 0}}}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// Result 10 normally leads to another CancelTask, but not once the camera has reported that it is
// processing. The repeat is then discarded, the task keeps running and the page hears nothing.
TEST_F(TaskRunningTest, WhileTheCameraProcessesAnAnswerToAskAgainIsNotResent) {
    // This report has to come before the cancel, because it is what turns the repeat into a
    // discard.
    deliver(camera().Progress(REST_LIKE_PROGRESS_STATUS_PROCESSING, 50));
    camera().AnswerCancelTask(200, 10);

    sequence.Controller().RequestCancel();
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ(Strings{"CancelTask"}, sentSinceStart());
    EXPECT_TRUE(sequence.host.Statuses().empty());
    const Strings lines = log.Lines();
    EXPECT_THAT(lines, Contains(HasSubstr("Resend CancelRequest")));
    EXPECT_THAT(lines, Contains(HasSubstr("Discard Resend CancelRequest")));
    // Still only the entry from boot, so the discarded repeat has not ended the sequence.
    EXPECT_EQ(1u, idlingEntries(lines));

    // The page may ask again; this time the camera accepts.
    sequence.Controller().RequestCancel();
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ((Strings{"CancelTask", "CancelTask", "Bye", "close"}), sentSinceStart());
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully},
              sequence.host.Statuses());
}

// Posts a cancel response event that carries a ProxyHello command. The sequence must log the
// mismatch without treating it as a refusal, which would end the task with UnknownError; the
// Complete afterwards shows that the task is still alive.
TEST_F(TaskRunningTest, ACancelAnswerThatIsNoCancelAnswerIsLoggedAndTheTaskGoesOn) {
    IdcpCommandCreator creator{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    const XpSharedPtr<IIdcpCommand> other(
        creator.GetIdbpCommandCreator()->CreateProxyHelloCommand());
    ASSERT_TRUE(sequence.Post(new KoCoreControllerEvent::NotifyRESTLikeCancelTaskResponse(
        KoCoreControllerEvent::makeAnArg<KoCoreControllerEvent::IdcpCommandArgument>(other))));

    EXPECT_THAT(log.Lines(), Contains("@  ERROR@ Core : CancelTaskResponseCommand not created "));
    EXPECT_TRUE(sentSinceStart().empty());
    EXPECT_TRUE(sequence.host.Errors().empty());
    deliver(camera().Complete(0));
    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::CompleteDownload}, sequence.host.Statuses());
}

TEST_F(TaskRunningTest, ARefusedConnectIsToldToTheCameraBeforeTheTaskEnds) {
    RefusingPort refusing;
    deliver(camera().Connect(7, "127.0.0.1", refusing.Port()));
    ASSERT_TRUE(sequence.host.WaitForErrors(1));
    ASSERT_TRUE(sequence.Settle());

    // The order matters: the Notify for the failed connection goes out while the camera is still
    // open, and the Bye follows it.
    EXPECT_EQ((Strings{"Notify", "Bye", "close"}), sentSinceStart());
    // The first number is the connection id. The other two are 1 and 1 here, the same pair the
    // camera gets when the network peer closes a connection.
    EXPECT_EQ((std::vector<Notify>{{7, 1, 1}}), notifies());
    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::NetworkConnectionError, 0}}),
              sequence.host.Errors());
    EXPECT_THAT(log.Lines(), Contains(HasSubstr("Network Connect Error : 0x")));
}

TEST_F(TaskRunningTest, DataGoesBothWaysThroughTheTunnel) {
    LoopbackListener listener;
    LoopbackSocket server = connect(3, listener);
    ASSERT_TRUE(server.IsOpen());

    deliver(camera().SendData(3, bytesOf("GET / HTTP/1.1\r\n\r\n")));
    // Id 99 was never connected, so its bytes have nowhere to go. They are dropped without an
    // error to the page, and connection 3 carries on.
    deliver(camera().SendData(99, bytesOf("nobody's")));
    std::string request;
    ASSERT_TRUE(server.ReadUntil("\r\n\r\n", request));
    EXPECT_EQ("GET / HTTP/1.1\r\n\r\n", request);

    // Large enough that it may reach the camera in several SendData messages, so the check also
    // covers their order and completeness.
    const std::string reply(100000, 'r');
    ASSERT_TRUE(server.Write(reply));
    EXPECT_EQ(reply, receivedByCamera(3, reply.size()));
    EXPECT_TRUE(sequence.host.Errors().empty());
}

// However a connection ends, the camera hears of it, and the task goes on.
struct ConnectionEnd {
    const char* name;
    bool cameraCloses;
    // The last two numbers tell who ended the connection: 0 and 0 answer the camera's own
    // Disconnect, 1 and 1 report a close by the peer.
    Notify notify;
};

class ConnectionEndTest : public TaskRunningTest,
                          public ::testing::WithParamInterface<ConnectionEnd> {};

TEST_P(ConnectionEndTest, TheCameraIsToldAndTheTaskGoesOn) {
    LoopbackListener listener;
    LoopbackSocket server = connect(5, listener);
    ASSERT_TRUE(server.IsOpen());

    if (GetParam().cameraCloses) {
        // Only a connection already made can be closed: the first byte through shows it is.
        ASSERT_TRUE(server.Write("x"));
        ASSERT_EQ("x", receivedByCamera(5, 1));
        deliver(camera().Disconnect(5));
        std::string rest;
        EXPECT_TRUE(server.ReadUntilClosed(rest));
    } else {
        server.Close();
    }
    // A close by the peer is noticed on the network side, outside any message the test delivers,
    // so the Notify is awaited before settling.
    ASSERT_TRUE(sequence.Camera()->WaitUntilSent("Notify"));
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ(std::vector<Notify>{GetParam().notify}, notifies());
    EXPECT_TRUE(sequence.host.Errors().empty());
    // The SendData is the byte "x" that proved the connection was made; the other case sends no
    // data.
    const Strings expected =
        GetParam().cameraCloses ? Strings{"SendData", "Notify"} : Strings{"Notify"};
    EXPECT_EQ(expected, sentSinceStart());

    // The id is free again: data for it is dropped, and a new connection may take it.
    deliver(camera().SendData(5, bytesOf("late")));
    // Uses the same id and listener as before. It could not be accepted if the ended connection
    // still blocked the id.
    LoopbackSocket again = connect(5, listener);
    EXPECT_TRUE(again.IsOpen());
    EXPECT_TRUE(sequence.host.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, ConnectionEndTest,
                         ::testing::Values(ConnectionEnd{"CameraDisconnects", true, {5, 0, 0}},
                                           ConnectionEnd{"PeerCloses", false, {5, 1, 1}}),
                         [](const ::testing::TestParamInfo<ConnectionEnd>& info) {
                             return info.param.name;
                         });

// Every way out of the running task closes all its connections, two of them under one id,
// without a Notify.
struct WayOut {
    const char* name;
    // Gets the sequence and the camera as arguments because the parameter list is built without a
    // fixture to capture. The lambdas capture nothing, which lets them convert to this plain
    // function pointer.
    void (*leave)(RunningSequence& sequence, FakeIdcpCamera& camera);
    Strings sent;
    std::vector<ErrorReport> errors;
};

class LeavingTheTaskTest : public TaskRunningTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(LeavingTheTaskTest, ClosesEveryConnection) {
    LoopbackListener listener;
    LoopbackSocket first = connect(1, listener);
    LoopbackSocket second = connect(2, listener);
    // A second connection under id 2 does not replace the first. Both have to stay open until the
    // task is left, and closing by id alone must not miss one of them.
    LoopbackSocket sameId = connect(2, listener);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen() && sameId.IsOpen());

    GetParam().leave(sequence, camera());
    // WaysOut without an expected error skip this wait, since no report would arrive to end it.
    if (!GetParam().errors.empty()) {
        ASSERT_TRUE(sequence.host.WaitForErrors(1));
    }
    ASSERT_TRUE(sequence.Settle());

    for (LoopbackSocket* server : {&first, &second, &sameId}) {
        std::string rest;
        // Reads each server end until the close arrives, so a connection left open by the sequence
        // makes this fail.
        EXPECT_TRUE(server->ReadUntilClosed(rest));
    }
    // Holds no Notify although three connections were closed: when the task itself ends, the
    // camera is not told of each one.
    EXPECT_EQ(GetParam().sent, sentSinceStart());
    EXPECT_EQ(GetParam().errors, sequence.host.Errors());
    EXPECT_EQ(2u, idlingEntries(log.Lines()));
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, LeavingTheTaskTest,
    ::testing::Values(WayOut{"Complete",
                             [](RunningSequence& sequence, FakeIdcpCamera& camera) {
                                 sequence.Camera()->Deliver(camera.Complete(0));
                             },
                             {"Bye", "close"},
                             {}},
                      WayOut{"UsbErrorOfTheCameraController",
                             [](RunningSequence& sequence, FakeIdcpCamera&) {
                                 // The page gets UsbConnectionError with code 0; the value 0x2FF
                                 // is not passed on. The Bye is still sent before the close.
                                 sequence.Controller().OnMtpError(0x2FF);
                             },
                             {"Bye", "close"},
                             {{CoreError::UsbConnectionError, 0}}},
                      WayOut{"CamerasBye",
                             [](RunningSequence& sequence, FakeIdcpCamera& camera) {
                                 // A camera that has said Bye gets none in return, so only the
                                 // close follows, and the page sees no error.
                                 sequence.Camera()->Deliver(
                                     camera.Bye(BYE_REASON_NORMAL_TERMINATION));
                             },
                             {"close"},
                             {}}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

} // namespace
