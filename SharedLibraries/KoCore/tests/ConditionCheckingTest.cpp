/*
 * Runs the sequence from the start of a download through its condition checks, with the camera
 * side and the downloads played by scripts. A test first queues its answers on the script, then
 * starts the sequence, and at last compares three records: the statuses and errors the host
 * received, the trace of steps taken, and the log. Answers are queued before the start because the
 * sequence asks for them while it starts. A held request stays unanswered, which stops the
 * sequence at a chosen step and gives the trace a fixed end. Whatever the page answers later goes
 * through the controller and has to settle before the records are read.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoConfiguration.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreResultCodes.h"
#include "KoSingleton.h"
#include "MtpRequestTypes.h"
#include "support/RunningSequence.h"

namespace {

using CoreError = IKoCoreControllerCallback::CoreError;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using Download = RecordingCoreCallback::Download;
using ErrorReport = RecordingCoreCallback::ErrorReport;
using Strings = std::vector<std::string>;
using ::testing::Contains;
using ::testing::HasSubstr;
using namespace KoCoreControllerEvent;

// The whole trace when the count finds one camera and nothing later stops the sequence. Traces are
// compared as complete vectors, so a step that is repeated, missing or out of order fails the
// test.
const Strings kToTheTaskStart = {"count", "check",      "switch",   "open",
                                 "Bye",   "ProxyHello", "StartTask"};

// How the camera side answers the count.
struct CountCase {
    const char* name;
    // Called before the sequence starts, so it can only prepare the answer, not react to the
    // request.
    std::function<void(RunningSequence&)> answer;
    // Compared as a whole: an empty list here demands that no status at all was reported.
    std::vector<CoreStatus> statuses;
    // Filled for an outcome that ends the sequence. In the cases below a row has statuses or
    // errors, never both.
    std::vector<ErrorReport> errors;
    Strings trace;
    // A failed count is logged with its code.
    std::string logged;
};

// The outcomes fall into two groups. Zero, several or busy reports a status and leaves the trace
// at "count" without a "close", so the page can still ask for another count. A failed count
// reports UsbConnectionError and goes on to "close". One camera is the single case that reaches
// "check" and the steps after it.
TEST(ConditionCheckingTest, TheCameraCountDecidesWhetherTheSequenceGoesOnOrWaits) {
    const CountCase cases[] = {
        {"one camera",
         [](RunningSequence& s) { s.cameras.Script().AnswerCount(1); },
         {},
         {},
         kToTheTaskStart,
         ""},
        {"none",
         [](RunningSequence& s) { s.cameras.Script().AnswerCount(0); },
         {CoreStatus::DetectNoneDevice},
         {},
         {"count"},
         ""},
        {"several",
         [](RunningSequence& s) { s.cameras.Script().AnswerCount(3); },
         {CoreStatus::DetectMultiDevices},
         {},
         {"count"},
         ""},
        {"busy",
         [](RunningSequence& s) {
             // Busy is a result code too and is logged through the same line as a failure, here
             // with 0xc10c, yet the host gets a status and the device is not closed.
             s.cameras.Script().Answer(MTP_REQUEST_COUNT_DEVICE, kKoErrDeviceBusy);
         },
         {CoreStatus::DetectDeviceBusy},
         {},
         {"count"},
         "@  ERROR@ Core : NotifyDeviceCount Error : 0xc10c"},
        {"failed",
         [](RunningSequence& s) { s.cameras.Script().Answer(MTP_REQUEST_COUNT_DEVICE, 0xC401); },
         {},
         {{CoreError::UsbConnectionError, 0}},
         {"count", "close"},
         "@  ERROR@ Core : NotifyDeviceCount Error : 0xc401"},
        {"answer without its values",
         [](RunningSequence& s) { s.cameras.Script().Answer(MTP_REQUEST_COUNT_DEVICE, 0); },
         {},
         {{CoreError::UsbConnectionError, 0}},
         {"count", "close"},
         "@  ERROR@ Core : NotifyDeviceCount Error : 0x8004"},
        {"only a count of one mode",
         [](RunningSequence& s) {
             // The values come as a mode followed by its number. With a single pair the sequence
             // reports nothing and stays at the count, unlike result 0 without any values, which
             // ends as error 0x8004.
             s.cameras.Script().Answer(MTP_REQUEST_COUNT_DEVICE, 0, {KoUsbModeMtp, 1u});
         },
         {},
         {},
         {"count"},
         ""},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the sequence so that it captures from the first line on and, as locals
        // are destroyed in reverse order, outlives the sequence.
        CapturedLog log;
        RunningSequence sequence;
        c.answer(sequence);

        // A failing ASSERT returns from the whole test, so the remaining cases of the table would
        // not run.
        ASSERT_TRUE(sequence.Start());

        EXPECT_EQ(c.statuses, sequence.host.Statuses());
        EXPECT_EQ(c.errors, sequence.host.Errors());
        EXPECT_EQ(c.trace, sequence.Trace());
        // An empty text is a substring of every line and would prove nothing, so rows without an
        // expected line skip the check.
        if (!c.logged.empty()) {
            EXPECT_THAT(log.Lines(), Contains(HasSubstr(c.logged)));
        }
    }
}

// A count event carrying neither a count nor a result cannot come from the camera side,
// which always fills one of them; the machine still fails it instead of guessing.
TEST(ConditionCheckingTest, ACountWithNeitherCountNorResultIsAnUnknownError) {
    RunningSequence sequence;
    // Without the hold the script would answer the count itself, and the event posted below would
    // no longer be the one that decides.
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    ASSERT_TRUE(sequence.Start());

    ASSERT_TRUE(sequence.Post(new NotifyDeviceCount(makeNoArg())));

    EXPECT_EQ((std::vector<ErrorReport>{{CoreError::UnknownError, 0}}), sequence.host.Errors());
    EXPECT_EQ((Strings{"count", "close"}), sequence.Trace());
}

// Pairs a reason for waiting with one of the page's two answers. Either answer must lead to a new
// count, whichever status was reported.
struct RecountCase {
    const char* name;
    // Called twice on the same script, so it must queue exactly one answer per call.
    std::function<void(FakeCameraScript&)> firstAnswer;
    std::function<XpError(KoCoreController&)> pageAnswer;
    CoreStatus reported;
};

// Three counts take place: the first two use the queued answers and report the same status, the
// third finds a camera and moves on to "check".
TEST(ConditionCheckingTest, ThePagesConfirmationOrRetryCountsAgainWithTheListAlreadyRead) {
    const RecountCase cases[] = {
        {"no camera, confirmed", [](FakeCameraScript& s) { s.AnswerCount(0); },
         [](KoCoreController& c) { return c.ConfirmedDeviceConnection(); },
         CoreStatus::DetectNoneDevice},
        {"no camera, retried", [](FakeCameraScript& s) { s.AnswerCount(0); },
         [](KoCoreController& c) { return c.RequestRetryForDeviceBusy(); },
         CoreStatus::DetectNoneDevice},
        {"several, confirmed", [](FakeCameraScript& s) { s.AnswerCount(2); },
         [](KoCoreController& c) { return c.ConfirmedDeviceConnection(); },
         CoreStatus::DetectMultiDevices},
        {"busy, retried",
         [](FakeCameraScript& s) { s.Answer(MTP_REQUEST_COUNT_DEVICE, kKoErrDeviceBusy); },
         [](KoCoreController& c) { return c.RequestRetryForDeviceBusy(); },
         CoreStatus::DetectDeviceBusy},
        {"busy, confirmed",
         [](FakeCameraScript& s) { s.Answer(MTP_REQUEST_COUNT_DEVICE, kKoErrDeviceBusy); },
         [](KoCoreController& c) { return c.ConfirmedDeviceConnection(); },
         CoreStatus::DetectDeviceBusy},
    };
    for (const RecountCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunningSequence sequence;
        // One answer serves the count at the start, the other the count after the page's first
        // answer. The third count has no queued answer left and gets the script's usual one.
        c.firstAnswer(sequence.cameras.Script());
        c.firstAnswer(sequence.cameras.Script());
        sequence.cameras.Script().Hold(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS);
        ASSERT_TRUE(sequence.Start());

        ASSERT_EQ(kXpErrSuccess, c.pageAnswer(sequence.Controller()));
        // The second page answer must find the sequence waiting again. Sent before the recount has
        // settled, it could meet a state that drops it, as the next test shows.
        ASSERT_TRUE(sequence.Settle());
        ASSERT_EQ(kXpErrSuccess, c.pageAnswer(sequence.Controller()));
        ASSERT_TRUE(sequence.Settle());

        EXPECT_EQ((std::vector<CoreStatus>{c.reported, c.reported}), sequence.host.Statuses());
        EXPECT_TRUE(sequence.host.Errors().empty());
        EXPECT_EQ((Strings{"count", "count", "count", "check"}), sequence.Trace())
            << "the third count found the camera";
        // Counting again must not go back to the downloads: a repeated list download would make
        // this three.
        EXPECT_EQ(2u, sequence.host.DownloadUrls().size()) << "the task and the list, once";
    }
}

// The page's answers that do not fit the state it finds are dropped.
TEST(ConditionCheckingTest, AnswersThatDoNotFitTheWaitAreDropped) {
    RunningSequence sequence;
    sequence.cameras.Script().Hold(MTP_REQUEST_COUNT_DEVICE);
    ASSERT_TRUE(sequence.Start());
    // The count is still open, so there is no question for the page to answer. Return values are
    // ignored here because the dropping shows in the records, not in what the calls return.
    sequence.Controller().ConfirmedDeviceConnection();
    sequence.Controller().ConfirmedExclusiveApplications();
    sequence.Controller().RequestDownload("https://portal.example/second");
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ(Strings{"count"}, sequence.Trace()) << "still waiting for the count";
    // The first start accounts for both downloads, the task and the list. A second start would add
    // its own address.
    EXPECT_EQ(2u, sequence.host.DownloadUrls().size()) << "the second start was not begun";
    EXPECT_TRUE(sequence.host.Statuses().empty());
    EXPECT_TRUE(sequence.host.Errors().empty());
}

struct ExclusiveCase {
    const char* name;
    XpError result;
    // The values sent along with the result. For HPX the first one appears in the log as the media
    // ID, and an empty list gives "Unknown Media ID".
    std::vector<boost::any> found;
    std::vector<CoreStatus> statuses;
    // Never empty in this table: rows that go on name the next state instead of an error, so the
    // check below needs no condition.
    std::string logged;
    Strings trace;
};

// Any other result lets the sequence go on to "switch", even the failure code 0xC401: a check that
// fails does not block the download.
TEST(ConditionCheckingTest, OnlyTheTwoKnownProgramsStopTheSequenceForThePage) {
    const ExclusiveCase cases[] = {
        {"HPX with the media",
         kKoErrHpxAccessing,
         {XpStringT<char>("CARD-7")},
         {CoreStatus::DetectHpx},
         "@  ERROR@ Core : HPX is accessing the target media. (Media ID='CARD-7')",
         {"count", "check"}},
        {"HPX without a media",
         kKoErrHpxAccessing,
         {},
         {CoreStatus::DetectHpx},
         "@  ERROR@ Core : HPX is accessing the target media. (Unknown Media ID)",
         {"count", "check"}},
        {"GVR",
         kKoErrGvrRunning,
         {XpStringT<char>("GVR")},
         {CoreStatus::DetectGvr},
         "@  ERROR@ Core : GVR is running.",
         {"count", "check"}},
        {"another failure", 0xC401, {}, {}, "state(ModeSwitch)", {"count", "check", "switch"}},
        {"nothing found", kXpErrSuccess, {}, {}, "state(ModeSwitch)", {"count", "check", "switch"}},
    };
    for (const ExclusiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        RunningSequence sequence;
        sequence.cameras.Script().Answer(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS,
                                         static_cast<int>(c.result), c.found);
        // Stops the rows that pass the check at "switch", so their traces end there.
        sequence.cameras.Script().Hold(MTP_REQUEST_EXEC_SWITCH);

        ASSERT_TRUE(sequence.Start());

        EXPECT_EQ(c.statuses, sequence.host.Statuses());
        EXPECT_TRUE(sequence.host.Errors().empty());
        EXPECT_EQ(c.trace, sequence.Trace());
        EXPECT_THAT(log.Lines(), Contains(HasSubstr(c.logged)));
    }
}

TEST(ConditionCheckingTest, TheConfirmedProgramIsCheckedAgainUntilItIsGone) {
    RunningSequence sequence;
    FakeCameraScript& script = sequence.cameras.Script();
    // Answers are used in the order they were queued: GVR for the first check, HPX for the second.
    // The third check finds nothing queued and passes.
    script.Answer(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS, static_cast<int>(kKoErrGvrRunning));
    script.Answer(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS, static_cast<int>(kKoErrHpxAccessing));
    script.Hold(MTP_REQUEST_EXEC_SWITCH);
    ASSERT_TRUE(sequence.Start());

    // Both calls restart a waiting count, but this wait belongs to the exclusive check, so neither
    // may cause a new "count" or "check".
    sequence.Controller().RequestRetryForDeviceBusy();
    sequence.Controller().ConfirmedDeviceConnection();
    ASSERT_TRUE(sequence.Settle());
    EXPECT_EQ((Strings{"count", "check"}), sequence.Trace()) << "only its own confirmation";

    // Each confirmation causes one more check and no new count, which gives count, check, check,
    // check, switch. Settling in between lets the second confirmation meet the second wait.
    sequence.Controller().ConfirmedExclusiveApplications();
    ASSERT_TRUE(sequence.Settle());
    sequence.Controller().ConfirmedExclusiveApplications();
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ((std::vector<CoreStatus>{CoreStatus::DetectGvr, CoreStatus::DetectHpx}),
              sequence.host.Statuses());
    EXPECT_EQ((Strings{"count", "check", "check", "check", "switch"}), sequence.Trace());
    EXPECT_EQ(2u, sequence.host.DownloadUrls().size());
}

struct DeviceListCase {
    const char* name;
    // Refuse makes the download itself fail, so the document beside it is empty. Answer delivers
    // the document, which then fails in parsing.
    Download outcome;
    std::string document;
    std::string logged;
};

// The list is needed before any camera can be counted, so the trace holds "close" alone. A list
// that parses but has no entries is treated like an unreadable one.
TEST(ConditionCheckingTest, ADeviceListThatGivesNoCameraEndsTheSequence) {
    const DeviceListCase cases[] = {
        {"not downloaded", Download::Refuse, "",
         "@   WARN@ Core : Could not get VID/PID list from URL."},
        {"not readable", Download::Answer,
         "{\"idset\":", "@   WARN@ Core : Could not parse VID/PID list."},
        {"without entries", Download::Answer, "{\"idset\":[]}",
         "@   WARN@ Core : Could not parse VID/PID list."},
    };
    for (const DeviceListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        RunningSequence sequence;
        // Scripted downloads are used up in order: the task must come first so that the outcome
        // under test falls on the list.
        sequence.host.ScriptDownload(Download::Answer, RunningSequence::kTask);
        sequence.host.ScriptDownload(
            c.outcome, std::vector<unsigned char>(c.document.begin(), c.document.end()));
        sequence.Controller().RequestDownload("https://portal.example/task");
        ASSERT_TRUE(sequence.Settle());

        EXPECT_EQ((std::vector<ErrorReport>{{CoreError::FailedDeviceInfoDl, 0}}),
                  sequence.host.Errors());
        EXPECT_EQ(Strings{"close"}, sequence.Trace());
        // Read from the configuration, so the test keeps matching when the configured address
        // changes.
        const std::string listUrl(
            KoSingleton<KoConfiguration>::GetInstance()->GetVidPidInfoListURL().GetAnsiString());
        EXPECT_EQ((Strings{"https://portal.example/task", listUrl}), sequence.host.DownloadUrls());
        EXPECT_THAT(log.Lines(), Contains(HasSubstr(c.logged)));
    }
}

} // namespace
