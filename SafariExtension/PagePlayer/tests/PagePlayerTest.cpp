/*
 * Plays the page against an in-memory channel, so that the commands it sends and the way it ends
 * can be checked without a handler, a host or a camera. A script maps a command to batches of
 * rows: Send moves the next batch into the waiting rows, a poll moves the waiting rows to the
 * output, and Receive hands them to PlayPage one frame at a time. The table cases run through one
 * parameterised test that compares the outcome, the ending, the commands and the version. The two
 * tests after it script a channel of their own, one for a closed channel and one for the byte
 * counts.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "PagePlayer.h"

namespace {

using namespace PageMessages;

// The body goes in as JSON text inside `result`, not as a nested object, so the reader has to
// parse a second time to reach its members.
nlohmann::json Reply(const char* name, const char* type, const nlohmann::json& body) {
    return {{"page", "1"}, {"name", name}, {"userInfo", {{"type", type}, {"result", body.dump()}}}};
}

nlohmann::json Result(const std::string& command, const std::string& answer = "success") {
    return Reply(kResultReply, "cmd", {{"cmd", command}, {"korvex_result", answer}});
}

// The name is set last, so it replaces an `event` that the parameters might carry.
nlohmann::json Event(const std::string& name, const Params& params = {}) {
    nlohmann::json body(params);
    body["event"] = name;
    return Reply(kEventReply, "ev", body);
}

// The numbers travel as text: 20 percent of 1000 becomes "20" and "1000".
nlohmann::json Progress(const char* status, int percent, int total) {
    return Event(kProgressEvent, {{"pr_status", status},
                                  {"pr_percent", std::to_string(percent)},
                                  {"pr_total_size", std::to_string(total)}});
}

// The handler and the host as the page sees them: each command the page sends puts the rows
// of the script into the result database, which the next poll delivers; the version is
// answered at once.
class ScriptedChannel : public PageChannel {
public:
    using Script = std::map<std::string, std::vector<std::deque<nlohmann::json>>>;
    explicit ScriptedChannel(Script script) : script_(std::move(script)) {}

    bool Send(const nlohmann::json& frame) override {
        const std::string name = frame.value("name", "");
        // The version skips rows_ and goes straight to the output, so it arrives without a poll.
        // It is not noted in `sent` either, which is why no case lists it.
        if (name == kGetAppVersion) {
            output_.push_back(Reply(
                kResultReply, "cmd",
                {{"cmd", kGetAppVersion}, {"korvex_result", "success"}, {"version", "9.8.7"}}));
        } else if (name == kGetResult) {
            // A poll takes every waiting row at once, and the clearing makes sure that each row is
            // delivered only once.
            output_.insert(output_.end(), rows_.begin(), rows_.end());
            rows_.clear();
        } else {
            sent.push_back(name);
            // A command that the script does not name gets an empty list here, and so no rows.
            std::vector<std::deque<nlohmann::json>>& answers = script_[name];
            if (!answers.empty()) {
                rows_.insert(rows_.end(), answers.front().begin(), answers.front().end());
                // Each sending uses up one batch: the same command sent again gets the next batch,
                // or nothing when none is left.
                answers.erase(answers.begin());
            }
        }
        return !closed;
    }

    // The wait is ignored, so an empty channel answers at once. Frames already queued are still
    // delivered after `closed` is set; Closed is reported only when none is left.
    Received Receive(std::chrono::milliseconds, nlohmann::json& frame) override {
        if (output_.empty()) {
            return closed ? Received::Closed : Received::Nothing;
        }
        frame = output_.front();
        output_.pop_front();
        return Received::Frame;
    }

    std::vector<std::string> sent;
    bool closed = false;

private:
    Script script_;
    std::deque<nlohmann::json> rows_;
    std::deque<nlohmann::json> output_;
};

// The waits of 1 ms keep the cases quick, while the 20 s are only a ceiling for a case that would
// otherwise hang. Nothing in the scripted channel opens the task address.
PagePlan QuickPlan() {
    PagePlan plan;
    plan.taskUrl = "http://127.0.0.1:9/task";
    plan.pollInterval = std::chrono::milliseconds(1);
    plan.confirmationDelay = std::chrono::milliseconds(1);
    plan.limit = std::chrono::seconds(20);
    return plan;
}

// The commands the page sends: the check and the start, then the ones given.
std::vector<std::string> Then(std::vector<std::string> commands = {}) {
    commands.insert(commands.begin(), {kCheckOtherInstance, kSequenceStart});
    return commands;
}

struct Case {
    const char* name;
    ScriptedChannel::Script script;
    // Changes QuickPlan for this case; null leaves it as it is.
    std::function<void(PagePlan&)> adjust;
    PageOutcome outcome;
    // The event or the error code that ended the play, empty when the limit passed without one.
    std::string endedBy;
    std::vector<std::string> sent;
};

class PagePlayerTest : public ::testing::TestWithParam<Case> {};

TEST_P(PagePlayerTest, PlaysTheRoad) {
    const Case& c = GetParam();
    // The channel uses up its script, so it works on a copy and the shared table stays whole.
    ScriptedChannel channel(c.script);
    PagePlan plan = QuickPlan();
    if (c.adjust) {
        c.adjust(plan);
    }
    PageListener quiet;
    const PageRecord record = PlayPage(channel, plan, quiet);
    // Compared by name, so that a mismatch prints words instead of a bare enum value.
    EXPECT_EQ(OutcomeName(record.outcome), std::string(OutcomeName(c.outcome)));
    EXPECT_EQ(record.endedBy, c.endedBy);
    EXPECT_EQ(channel.sent, c.sent);
    EXPECT_EQ(record.version, "9.8.7");
}

// With one confirmation planned, the first prompt is answered by kConfirmedDeviceConnection, whose
// batch brings a second prompt; none is left for that one, so the page sends kSequenceCancel. With
// a cancel planned at 30 percent, the row with 20 passes, the one with 40 sends the cancel, and
// the one with 60 must not send another.
const Case kCases[] = {
    {"Completes",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart,
       {{Result(kSequenceStart), Progress("downloading", 100, 1000), Event(kCompleteEvent)}}}},
     nullptr,
     PageOutcome::Completed,
     kCompleteEvent,
     Then()},
    // Rows reach whichever page polls: a cancellation the page did not ask for is another
    // page's.
    {"AnotherPagesCancellationDoesNotEndIt",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart, {{Result(kSequenceStart), Event(kCancelledEvent), Event(kCompleteEvent)}}}},
     nullptr,
     PageOutcome::Completed,
     kCompleteEvent,
     Then()},
    {"NotThePrimaryPage",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart, {{Result(kSequenceStart, "err_not_primary_instance")}}}},
     nullptr,
     PageOutcome::NotPrimary,
     "err_not_primary_instance",
     Then()},
    {"AnErrorEventEndsIt",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart,
       {{Result(kSequenceStart),
         Event("korvex_ev_error_from_device", {{"device_result_code", "500"}})}}}},
     nullptr,
     PageOutcome::Failed,
     "korvex_ev_error_from_device",
     Then()},
    {"PromptsAreConfirmedAsPlannedThenCancelled",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart, {{Result(kSequenceStart), Event("korvex_ev_detect_none_device")}}},
      {kConfirmedDeviceConnection, {{Event("korvex_ev_detect_multi_devices")}}},
      {kSequenceCancel, {{Result(kSequenceCancel), Event(kCancelledEvent)}}}},
     [](PagePlan& plan) { plan.confirmations = 1; },
     PageOutcome::Cancelled,
     kCancelledEvent,
     Then({kConfirmedDeviceConnection, kSequenceCancel})},
    {"AConflictingProgramIsConfirmedWithItsOwnCommand",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart, {{Result(kSequenceStart), Event("korvex_ev_detect_gvr")}}},
      {kConfirmedExclusiveApplication, {{Event(kCompleteEvent)}}}},
     [](PagePlan& plan) { plan.confirmations = 3; },
     PageOutcome::Completed,
     kCompleteEvent,
     Then({kConfirmedExclusiveApplication})},
    {"CancelsOnceAtThePlannedPercentage",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart,
       {{Result(kSequenceStart), Progress("downloading", 20, 1000),
         Progress("downloading", 40, 1000), Progress("downloading", 60, 1000)}}},
      {kSequenceCancel, {{Result(kSequenceCancel), Event(kCancelledEvent)}}}},
     [](PagePlan& plan) { plan.cancelAtPercent = 30; },
     PageOutcome::Cancelled,
     kCancelledEvent,
     Then({kSequenceCancel})},
    {"NoEndWithinTheLimitCancelsAndGivesUp",
     {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
      {kSequenceStart, {{Result(kSequenceStart)}}}},
     [](PagePlan& plan) {
         // The script holds nothing after the start's success, so both waits run out in full: 30
         // ms until the cancel, then 30 ms for an ending that does not come.
         plan.limit = std::chrono::milliseconds(30);
         plan.cancelGrace = std::chrono::milliseconds(30);
     },
     PageOutcome::NoAnswer,
     "",
     Then({kSequenceCancel})},
};

INSTANTIATE_TEST_SUITE_P(Cases, PagePlayerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest makes this the last part of the test's name, so it must
                             // be unique in the table and hold only letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

TEST(PagePlayerOnItsOwnTest, AHandlerThatEndsIsNoAnswer) {
    ScriptedChannel channel({});
    // Closed before the page starts, so the very first Send already reports failure.
    channel.closed = true;
    PageListener quiet;
    const PageRecord record = PlayPage(channel, QuickPlan(), quiet);
    EXPECT_EQ(record.outcome, PageOutcome::NoAnswer);
}

TEST(PagePlayerOnItsOwnTest, TheProgressGivesTheBytesMovedEachWay) {
    ScriptedChannel channel(
        {{kCheckOtherInstance, {{Result(kCheckOtherInstance)}}},
         {kSequenceStart,
          {{Result(kSequenceStart), Progress("downloading", 50, 2000),
            Progress("downloading", 100, 2000), Progress("processing_on_the_dod_client", 100, 7),
            Progress("uploading", 30, 1000), Event(kCompleteEvent)}}}});
    PageListener quiet;
    const PageRecord record = PlayPage(channel, QuickPlan(), quiet);
    // The download rows stand at 50 and then 100 percent of 2000, which makes 2000 bytes and not
    // the sum of both rows. The processing row with its total of 7 counts for neither direction,
    // and 30 percent of 1000 uploaded makes 300.
    EXPECT_EQ(record.bytesDownloaded, 2000u);
    EXPECT_EQ(record.bytesUploaded, 300u);
    // Four progress rows and the completion.
    EXPECT_EQ(record.events.size(), 5u);
    EXPECT_EQ(record.results.size(), 3u) << "the version, the check and the start";
}

} // namespace
