/*
 * Runs a started sequence against a scripted fake camera and compares three records: the trace of
 * requests and commands on the camera side, the statuses and errors that reached the host, and the
 * captured log lines. Answers that the start itself has to meet are scripted before Start. What
 * happens later is brought in by delivering a camera message, posting an event or calling the
 * controller. Settle or Post then comes before the results are read. Traces are compared whole, so
 * an extra, missing or reordered step fails the test.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "IdbpByeCommand.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreResultCodes.h"
#include "MtpRequestTypes.h"
#include "support/RunningSequence.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using Protocols = FakeIdcpCamera::Protocols;
using Strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::HasSubstr;
using namespace KoCoreControllerEvent;

// The common trace prefix. Despite its name it includes the open itself, so what a test appends is
// what follows a device open request, whether that open succeeded or not.
const Strings kBeforeTheOpen = {"count", "check", "switch", "open"};

// Joins two trace parts into a copy, so the shared prefix stays unchanged. Calls can be nested
// when a trace has three parts.
Strings traceOf(const Strings& first, const Strings& then) {
    Strings trace = first;
    trace.insert(trace.end(), then.begin(), then.end());
    return trace;
}

// Counts lines, not occurrences: a line that holds the text twice still adds one. Tests use it
// where the number of log entries matters and Contains would accept any number above zero.
std::size_t linesWith(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            // A match anywhere in the line is enough, so whatever the logger puts around the text
            // does not matter.
            return line.find(text) != std::string::npos;
        }));
}

// One report with code 0. Comparing the whole vector with it also fails when the same error is
// reported twice.
const std::vector<ErrorReport> kUnknownError = {{CoreError::UnknownError, 0}};

TEST(IdcpSequenceTest, AnUndisturbedStartReachesTheRunningTaskWithoutAReport) {
    CapturedLog log;
    RunningSequence sequence;

    ASSERT_TRUE(sequence.Start());

    // The first Bye is part of a normal start: it goes out ahead of ProxyHello. A Bye that ends an
    // exchange is therefore a second one in the trace.
    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask"}), sequence.Trace());
    EXPECT_TRUE(sequence.host.Statuses().empty());
    EXPECT_TRUE(sequence.host.Errors().empty());
    EXPECT_THAT(log.Lines(), Contains(HasSubstr("@   INFO@ Core : state(IDCPSequenceProcessing - "
                                                "IDBPEstablished - Established)")));
}

// Three busy answers meet four opens. The open of Start and the first two retries each use one up,
// and the third retry gets the fake's ordinary answer and runs on to StartTask.
TEST(IdcpSequenceTest, ABusyCameraIsOpenedAgainAtEachRetryOfThePage) {
    RunningSequence sequence;
    for (int busy = 0; busy < 3; ++busy) {
        sequence.cameras.Script().Answer(MTP_REQUEST_OPEN_DEVICE,
                                         static_cast<int>(kKoErrDeviceBusy));
    }
    ASSERT_TRUE(sequence.Start());

    for (int retry = 0; retry < 3; ++retry) {
        SCOPED_TRACE(retry);
        // Start has already produced one busy status, so the count is 1 at retry 0, 2 at retry 1
        // and 3 at retry 2. The last retry adds none, which the check after the loop confirms.
        EXPECT_EQ(static_cast<std::size_t>(retry + 1), sequence.host.Statuses().size());
        // Not a retry: the confirmation belongs to the camera count.
        sequence.Controller().ConfirmedDeviceConnection();
        // Settling before the second count matters: without it a status wrongly caused by the
        // confirmation could arrive after the comparison.
        ASSERT_TRUE(sequence.Settle());
        EXPECT_EQ(static_cast<std::size_t>(retry + 1), sequence.host.Statuses().size());
        sequence.Controller().RequestRetryForDeviceBusy();
        ASSERT_TRUE(sequence.Settle());
    }

    EXPECT_EQ(std::vector<CoreStatus>(3, CoreStatus::DetectDeviceBusy), sequence.host.Statuses());
    EXPECT_TRUE(sequence.host.Errors().empty());
    // Count, check and switch appear once although open appears four times: a retry goes back to
    // the open and not to the beginning.
    EXPECT_EQ((Strings{"count", "check", "switch", "open", "open", "open", "open", "Bye",
                       "ProxyHello", "StartTask"}),
              sequence.Trace());
}

// One way for a start to fail, with what the host, the log and the camera side should show for it.
struct FailureCase {
    const char* name;
    // Runs on the fake before Start, so the failure is in place when the sequence gets to that
    // step.
    std::function<void(FakeCameraScript&)> script;
    std::vector<ErrorReport> errors;
    // A part of one log line. Other lines may be logged as well.
    std::string logged;
    // What the camera side saw after the open; a failure inside the open IDBP exchange
    // sends a Bye ahead of the close.
    Strings afterTheOpen;
};

TEST(IdcpSequenceTest, EveryFailureIsReportedOnceAndEndsWithTheCameraClosed) {
    // The cases follow the order of the sequence: switch, open, protocol check, StartTask. The
    // closing Bye appears from StartTask onwards; a protocol mismatch is found before the exchange
    // counts as open, so there the close follows ProxyHello directly.
    const FailureCase cases[] = {
        {"switch failed",
         [](FakeCameraScript& s) { s.Answer(MTP_REQUEST_EXEC_SWITCH, 0xC10D); },
         {{CoreError::FailedModeSwitch, 0}},
         "@  ERROR@ Core : NotifyModeSwitched Error : 0xc10d",
         {}},
        {"open failed",
         [](FakeCameraScript& s) { s.Answer(MTP_REQUEST_OPEN_DEVICE, 0xC108); },
         {{CoreError::UsbConnectionError, 0}},
         "@  ERROR@ Core : NotifyDeviceOpen Error : 0xc108",
         {"close"}},
        {"REST-like 2.0 only",
         [](FakeCameraScript& s) {
             // The logged 0x100 is the version the sequence wants, not the 0x0200 the camera
             // lists. The high byte differs here, while 0x0107 in a later test shares it and is
             // accepted.
             s.Camera().ListProtocols({{PROTOCOL_TYPE_REST_LIKE, 0x0200}, {PROTOCOL_TYPE_TCPT, 1}});
         },
         kUnknownError,
         "@  ERROR@ Core : not supported protocol version 0x100",
         {"Bye", "ProxyHello", "close"}},
        {"TCPT 2 only",
         [](FakeCameraScript& s) {
             // REST-like matches in this case, so the failure can come from the TCPT entry alone.
             // The log again names the wanted version, 1, and not the listed 2.
             s.Camera().ListProtocols({{PROTOCOL_TYPE_REST_LIKE, 0x0100}, {PROTOCOL_TYPE_TCPT, 2}});
         },
         kUnknownError,
         "@  ERROR@ Core : not supported TCPT protocol version 0x1",
         {"Bye", "ProxyHello", "close"}},
        {"StartTask refused with 404",
         [](FakeCameraScript& s) { s.Camera().AnswerStartTask(404, 0); },
         kUnknownError,
         "@  ERROR@ Core : IDCP Device reciever can regard 1",
         {"Bye", "ProxyHello", "StartTask", "Bye", "close"}},
        {"StartTask answered 100",
         [](FakeCameraScript& s) { s.Camera().AnswerStartTask(200, 100); },
         kUnknownError,
         "@   WARN@ Core : cannot Established",
         {"Bye", "ProxyHello", "StartTask", "Bye", "close"}},
        {"send failed while waiting for the answer",
         [](FakeCameraScript& s) {
             // Answers are used up in order, one per send: the two zeros let Bye and ProxyHello
             // through, and 0xC407 meets StartTask. StartTask is still in the trace because the
             // fake records the send that fails.
             s.Answer(MTP_REQUEST_SEND_MESSAGE, 0);
             s.Answer(MTP_REQUEST_SEND_MESSAGE, 0);
             s.Answer(MTP_REQUEST_SEND_MESSAGE, 0xC407);
         },
         {{CoreError::UsbConnectionError, 0}},
         "@  ERROR@ Core : NotifyMtpError Error : 0xc407",
         {"Bye", "ProxyHello", "StartTask", "Bye", "close"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps a line from an earlier case from satisfying this one. It
        // is declared before the sequence and so outlives it.
        CapturedLog log;
        RunningSequence sequence;
        c.script(sequence.cameras.Script());

        ASSERT_TRUE(sequence.Start());

        EXPECT_EQ(c.errors, sequence.host.Errors());
        EXPECT_TRUE(sequence.host.Statuses().empty());
        // An empty afterTheOpen marks the case where the switch failed and no open was requested.
        // Its trace then ends in a close without an open; the other cases start from the full
        // prefix.
        const Strings before =
            c.afterTheOpen.empty() ? Strings{"count", "check", "switch", "close"} : kBeforeTheOpen;
        EXPECT_EQ(traceOf(before, c.afterTheOpen), sequence.Trace());
        EXPECT_THAT(log.Lines(), Contains(HasSubstr(c.logged)));
        // Closing the device is not enough: the camera controller must have stopped running too.
        EXPECT_FALSE(sequence.Camera()->Running());
    }
}

TEST(IdcpSequenceTest, ACameraMessageTheHostCannotReadIsATransportFailure) {
    CapturedLog log;
    RunningSequence sequence;
    // Without a reply to ProxyHello the sequence stays waiting for the device's hello, which
    // leaves room to deliver a message by hand.
    sequence.cameras.Script().Camera().IgnoreProxyHello();
    ASSERT_TRUE(sequence.Start());

    // A single zero byte cannot be read as a command. The resulting code 0xc802 is 51202 in
    // decimal, the form in which the analyser's own log line shows it.
    sequence.Camera()->Deliver({0x00});
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UsbConnectionError, 0}}),
              sequence.host.Errors());
    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "close"}), sequence.Trace())
        << "the exchange was not open yet: no Bye after the failure";
    EXPECT_THAT(log.Lines(), Contains(HasSubstr("@  ERROR@ Core : NotifyMtpError Error : 0xc802")));
}

TEST(IdcpSequenceTest, TheCameraMayListANewerRestLikeMinorVersion) {
    RunningSequence sequence;
    // The order of the list is also turned round, with TCPT first, so the check must find an entry
    // by its type and not by its position.
    sequence.cameras.Script().Camera().ListProtocols(
        {{PROTOCOL_TYPE_TCPT, 1}, {PROTOCOL_TYPE_REST_LIKE, 0x0107}});

    ASSERT_TRUE(sequence.Start());

    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask"}), sequence.Trace());
    EXPECT_TRUE(sequence.host.Errors().empty());
}

TEST(IdcpSequenceTest, AStartTaskAnsweredTenIsSentAgainWithANewIdentifier) {
    CapturedLog log;
    RunningSequence sequence;
    // Each queued 10 costs one resend: three of them give four StartTasks and three warnings, and
    // the fourth StartTask gets the ordinary answer with result code 0.
    for (int again = 0; again < 3; ++again) {
        sequence.cameras.Script().Camera().AnswerStartTask(200, 10);
    }

    ASSERT_TRUE(sequence.Start());

    EXPECT_EQ(traceOf(kBeforeTheOpen,
                      {"Bye", "ProxyHello", "StartTask", "StartTask", "StartTask", "StartTask"}),
              sequence.Trace());
    const std::vector<std::uint16_t> ids = sequence.cameras.Script().Camera().StartTaskIds();
    // Checked before the loop, which would compare nothing and pass if fewer than two identifiers
    // had been recorded.
    ASSERT_EQ(4u, ids.size());
    // Starts at 1 because each identifier is compared with the one before it. They must rise
    // strictly, so a resend that reused its identifier would fail here.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_LT(ids[i - 1], ids[i]);
    }
    EXPECT_TRUE(sequence.host.Errors().empty());
    EXPECT_TRUE(sequence.host.Statuses().empty());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(3u, linesWith(lines, "@   WARN@ Core : Resend StartTask"));
    EXPECT_THAT(lines,
                Contains(HasSubstr("@   INFO@ Core : StartTaskResponse command result-code 0")));
}

TEST(IdcpSequenceTest, TheCamerasOwnByeEndsTheSequence) {
    struct ByeCase {
        const char* name;
        ByeReason reason;
        std::vector<ErrorReport> errors;
        Strings afterTheStart;
    };
    // A normal termination closes the camera without an error and without a Bye in return. Reason
    // 256 is reported as an unknown error, and the sequence sends its own Bye before the close.
    const ByeCase cases[] = {
        {"normal termination", BYE_REASON_NORMAL_TERMINATION, {}, {"close"}},
        {"abnormal", static_cast<ByeReason>(256), kUnknownError, {"Bye", "close"}},
    };
    for (const ByeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunningSequence sequence;
        ASSERT_TRUE(sequence.Start());

        // The script serves here as a builder of the message bytes; Deliver then hands them over
        // as if the camera had sent them.
        sequence.Camera()->Deliver(sequence.cameras.Script().Camera().Bye(c.reason));
        ASSERT_TRUE(sequence.Settle());

        EXPECT_EQ(c.errors, sequence.host.Errors());
        EXPECT_TRUE(sequence.host.Statuses().empty());
        EXPECT_EQ(
            traceOf(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask"}), c.afterTheStart),
            sequence.Trace());
    }
}

// Before the exchange is open the camera's Bye has no meaning for the sequence.
TEST(IdcpSequenceTest, AByeBeforeTheDeviceHelloIsDropped) {
    RunningSequence sequence;
    sequence.cameras.Script().Camera().IgnoreProxyHello();
    ASSERT_TRUE(sequence.Start());

    // Reason 256 is chosen because it leaves marks when acted on: in an open exchange it causes an
    // error and a Bye. Their absence below shows that the message was dropped.
    sequence.Camera()->Deliver(sequence.cameras.Script().Camera().Bye(static_cast<ByeReason>(256)));
    ASSERT_TRUE(sequence.Settle());
    // The hello has to be delivered by hand because the script ignores ProxyHello. That StartTask
    // follows proves the sequence was still waiting after the dropped Bye.
    sequence.Camera()->Deliver(sequence.cameras.Script().Camera().DeviceHello(
        {{PROTOCOL_TYPE_REST_LIKE, 0x0100}, {PROTOCOL_TYPE_TCPT, 1}}));
    ASSERT_TRUE(sequence.Settle());

    EXPECT_TRUE(sequence.host.Errors().empty());
    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask"}), sequence.Trace());
}

// A waiting state, the event it listens for and the log text expected when that event's command is
// unusable.
struct WrongCommandCase {
    const char* name;
    // Keeps the fake from answering, so that Start returns with the sequence in the state under
    // test.
    std::function<void(FakeCameraScript&)> hold;
    // Makes a new message at each call, since every case posts the event twice with different
    // commands.
    std::function<KoMessage*(const XpSharedPtr<IIdcpCommand>&)> event;
    std::string logged;
};

// A camera event that carries a command of another class (or none) is logged and the
// state keeps waiting for the real one.
TEST(IdcpSequenceTest, AnEventWithTheWrongCommandIsLoggedAndTheStateKeepsWaiting) {
    // The first case stops before the device's hello, the other two after StartTask, where the
    // answer (0, 0) leaves the sequence waiting.
    const WrongCommandCase cases[] = {
        {"DeviceHello", [](FakeCameraScript& s) { s.Camera().IgnoreProxyHello(); },
         [](const XpSharedPtr<IIdcpCommand>& c) {
             return new NotifyIDBPDeviceHello(makeAnArg<IdcpCommandArgument>(c));
         },
         "@  ERROR@ Core : IDBP DeviceHello not created "},
        {"Bye", [](FakeCameraScript& s) { s.Camera().AnswerStartTask(0, 0); },
         [](const XpSharedPtr<IIdcpCommand>& c) {
             return new NotifyIDBPBye(makeAnArg<IdcpCommandArgument>(c));
         },
         "@  ERROR@ Core : IDBP ByeCommand not created "},
        {"StartTask response", [](FakeCameraScript& s) { s.Camera().AnswerStartTask(0, 0); },
         [](const XpSharedPtr<IIdcpCommand>& c) {
             return new NotifyRESTLikeStartTaskResponse(makeAnArg<IdcpCommandArgument>(c));
         },
         "@  ERROR@ Core : StartTaskResponseCommand not created "},
    };
    IdcpCommandCreator creator{XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION)};
    // A genuine command, but not a DeviceHello, a Bye or a StartTask response, so it is the wrong
    // class in all three cases.
    const XpSharedPtr<IIdcpCommand> proxyHello(
        creator.GetIdbpCommandCreator()->CreateProxyHelloCommand());
    for (const WrongCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        RunningSequence sequence;
        c.hold(sequence.cameras.Script());
        ASSERT_TRUE(sequence.Start());
        // Taken before the events are posted. An equal trace afterwards means that nothing was
        // sent or closed because of them.
        const Strings waiting = sequence.Trace();

        ASSERT_TRUE(sequence.Post(c.event(proxyHello)));
        ASSERT_TRUE(sequence.Post(c.event(XpSharedPtr<IIdcpCommand>())));

        EXPECT_TRUE(sequence.host.Errors().empty());
        EXPECT_EQ(waiting, sequence.Trace());
        const std::vector<std::string> lines = log.Lines();
        // One line for the wrong class and one for the null command; both take the same path.
        EXPECT_EQ(2u, linesWith(lines, c.logged));
    }
}

TEST(IdcpSequenceTest, AnEmptyTaskCannotBeSentAndEndsTheExchangeWithABye) {
    RunningSequence sequence;

    ASSERT_TRUE(sequence.Start({}));

    EXPECT_EQ(kUnknownError, sequence.host.Errors());
    // No StartTask appears, yet the second Bye does: the exchange was already open when the empty
    // task was refused.
    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "Bye", "close"}), sequence.Trace());
}

// The error still reaches the page when the Bye that should precede it cannot be sent.
TEST(IdcpSequenceTest, AByeThatCannotBeSentStillLetsTheErrorBeReported) {
    RunningSequence sequence;
    sequence.cameras.Script().Camera().AnswerStartTask(0, 0);
    ASSERT_TRUE(sequence.Start());
    // Set after Start, so that the opening Bye, ProxyHello and StartTask still go through and the
    // throw meets the closing Bye.
    sequence.Camera()->ThrowOnSends();

    ASSERT_TRUE(sequence.Post(new NotifyMtpError(makeAnArg<ResultArgument>(0xC401))));

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UsbConnectionError, 0}}),
              sequence.host.Errors());
    // The same failure with working sends would show a Bye before the close. Here it is missing,
    // but the close and the report still happen.
    EXPECT_EQ(traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask", "close"}),
              sequence.Trace());
}

// Network data goes to the camera on the connection's thread; its failed send reaches the
// sequence as a transport failure with the camera's code.
TEST(IdcpSequenceTest, NetworkDataThatCannotBeSentFailsTheSequenceWithTheCode) {
    CapturedLog log;
    RunningSequence sequence;
    sequence.cameras.Script().Camera().AnswerStartTask(0, 0);
    ASSERT_TRUE(sequence.Start());
    sequence.Camera()->FailSynchronousSendsWith(0xC40A);

    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>{'G', 'E', 'T'});
    // The call succeeds although the send is bound to fail: handing over the data is separate from
    // sending it, and the failure shows up after Settle.
    EXPECT_EQ(kXpErrSuccess, sequence.Controller().OnTcpRecvData(3, data));
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UsbConnectionError, 0}}),
              sequence.host.Errors());
    EXPECT_EQ(
        traceOf(kBeforeTheOpen, {"Bye", "ProxyHello", "StartTask", "SendData", "Bye", "close"}),
        sequence.Trace())
        << "the SendData, then the Bye of the open exchange";
    EXPECT_THAT(log.Lines(), Contains(HasSubstr("@  ERROR@ Core : NotifyMtpError Error : 0xc40a")));
}

} // namespace
