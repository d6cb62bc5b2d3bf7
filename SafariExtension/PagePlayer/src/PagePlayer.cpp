/*
 * Drives one download from the page's side as a single-threaded loop. Each step looks at
 * cancellation, the deadline, a due confirmation and a due poll, then waits for one frame until
 * the next of these times. Results move the stage forward from version to instance check to start
 * to running, while events report progress, raise prompts or end the play. Finish is the one way
 * out: it completes the record, tells the listener and stops the loop.
 */
#include "PagePlayer.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using namespace PageMessages;

// A missing key and a value that is not a string both give an empty text, so callers need no check
// of their own.
std::string Text(const nlohmann::json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A decimal parameter of an event; nothing for a missing or malformed one.
std::optional<long long> Number(const nlohmann::json& body, const char* key) {
    const std::string text = Text(body, key);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up: "40" gives 40, while "40%" gives nothing. The empty text is
    // tested apart because strtoll leaves the end at its terminator, which would pass as zero.
    if (text.empty() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

class Playback {
public:
    Playback(PageChannel& handler, const PagePlan& plan, PageListener& listener,
             const std::atomic<bool>* cancelNow)
        : handler_(handler), plan_(plan), listener_(listener), cancelNow_(cancelNow),
          confirmationsLeft_(plan.confirmations) {}

    PageRecord Run() {
        // The limit covers the version and instance exchanges too, not just the download.
        deadline_ = Clock::now() + plan_.limit;
        listener_.Sent(kGetAppVersion, {});
        if (!SendMessage(kGetAppVersion)) {
            return Finish(PageOutcome::NoAnswer, "");
        }
        while (!done_) {
            Step();
        }
        return record_;
    }

private:
    // The order matters: comparisons with Starting decide whether the start request has gone out,
    // and so whether there is a sequence to cancel.
    enum class Stage {
        Version,
        CheckingInstance,
        Starting,
        Running,
    };

    void Step() {
        const Clock::time_point now = Clock::now();
        if (cancelNow_ != nullptr && cancelNow_->load() && !cancelSent_) {
            // Before the start request no sequence exists, so the play ends here and no cancel
            // command is sent.
            if (stage_ < Stage::Starting) {
                Finish(PageOutcome::Cancelled, "");
                return;
            }
            Cancel();
        }
        if (now >= deadline_) {
            // Reached a second time after a cancel, or before any start, the deadline ends the
            // play without an answer. With the default plan the cancel goes out at 300 s and the
            // play gives up at 315 s. A cancel sent earlier for another reason keeps the original
            // deadline.
            if (stage_ < Stage::Starting || cancelSent_) {
                Finish(PageOutcome::NoAnswer, "");
                return;
            }
            Cancel();
            deadline_ = now + plan_.cancelGrace;
        }
        if (confirmAt_ && now >= *confirmAt_) {
            confirmAt_.reset();
            SendCommand(confirmation_, {});
        }
        // The version answer comes without polling, so polls begin only after it.
        if (stage_ != Stage::Version && now >= nextPoll_) {
            SendMessage(kGetResult);
            nextPoll_ = now + plan_.pollInterval;
        }
        // Waking at least once per poll interval keeps the cancel flag observed even while nothing
        // else is due. With a 100 ms interval and a frame arriving 30 ms after a poll, the next
        // wait is about 70 ms.
        Clock::time_point wake = std::min(deadline_, now + plan_.pollInterval);
        if (stage_ != Stage::Version) {
            wake = std::min(wake, nextPoll_);
        }
        if (confirmAt_) {
            wake = std::min(wake, *confirmAt_);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        nlohmann::json frame;
        // A time already past would give a negative wait, which poll treats as endless, so it is
        // raised to zero.
        switch (handler_.Receive(std::max(wait, std::chrono::milliseconds(0)), frame)) {
        case PageChannel::Received::Frame:
            Handle(frame);
            break;
        case PageChannel::Received::Closed:
            Finish(PageOutcome::NoAnswer, "");
            break;
        case PageChannel::Received::Nothing:
            break;
        }
    }

    // Does not tell the listener: Run announces the version request itself, and the frequent polls
    // go unannounced.
    bool SendMessage(const char* name) { return handler_.Send(MessageFrame(plan_.page, name)); }

    void SendCommand(const std::string& command, const Params& params) {
        listener_.Sent(command, params);
        handler_.Send(CommandFrame(plan_.page, command, params));
    }

    void Cancel() {
        // Set before sending so that later steps neither cancel twice nor answer prompts. A
        // waiting confirmation is dropped, since it would ask the sequence to go on.
        cancelSent_ = true;
        confirmAt_.reset();
        SendCommand(kSequenceCancel, {});
    }

    void Handle(const nlohmann::json& frame) {
        const Answer answer = ReadAnswer(frame);
        switch (answer.kind) {
        case Answer::Kind::Result:
            // Recorded and announced before it is acted on, so the listener hears of the ending
            // message before Ended, and the final record contains it.
            record_.results.push_back(answer.body);
            listener_.Answered(answer.body);
            OnResult(answer.body);
            break;
        case Answer::Kind::Event:
            record_.events.push_back(answer.body);
            listener_.Notified(answer.body);
            OnEvent(answer.body);
            break;
        case Answer::Kind::Unreadable:
            listener_.Unreadable(answer.body);
            break;
        }
    }

    void OnResult(const nlohmann::json& result) {
        const std::string command = Text(result, "cmd");
        // Each result counts only in the stage that waits for its command. Others, such as those
        // of another page, are recorded but change nothing.
        if (stage_ == Stage::Version && command == kGetAppVersion) {
            record_.version = Text(result, "version");
            stage_ = Stage::CheckingInstance;
            SendCommand(kCheckOtherInstance, {});
            nextPoll_ = Clock::now() + plan_.pollInterval;
        } else if (stage_ == Stage::CheckingInstance && command == kCheckOtherInstance) {
            // The library answers the start itself, whatever this says.
            stage_ = Stage::Starting;
            startedAt_ = Clock::now();
            SendCommand(kSequenceStart, {{"trigger_url", plan_.taskUrl}});
        } else if (stage_ == Stage::Starting && command == kSequenceStart) {
            const std::string answer = Text(result, "korvex_result");
            if (answer == "success") {
                stage_ = Stage::Running;
            } else {
                // A missing korvex_result reads as an empty text and so counts as failed, with an
                // empty endedBy.
                Finish(answer == "err_not_primary_instance" ? PageOutcome::NotPrimary
                                                            : PageOutcome::Failed,
                       answer);
            }
        }
    }

    void OnEvent(const nlohmann::json& event) {
        // Rows left from earlier work can arrive with the first polls, and they must not end a
        // sequence that has not been requested.
        if (stage_ < Stage::Starting) {
            return;
        }
        const std::string name = Text(event, "event");
        const EventRole role = RoleOf(name);
        switch (role) {
        case EventRole::Progress:
            OnProgress(event);
            break;
        case EventRole::Completed:
            // Completion and failure end the play even after a cancel, so a cancel that comes too
            // late is reported as what really happened.
            Finish(PageOutcome::Completed, name);
            break;
        case EventRole::Cancelled:
            // Rows are not addressed: the cancellation of another page's request reaches
            // whichever page polls, so only an answer to our own cancel ends our play.
            if (cancelSent_) {
                Finish(PageOutcome::Cancelled, name);
            }
            break;
        case EventRole::Failed:
            Finish(PageOutcome::Failed, name);
            break;
        case EventRole::ConfirmDeviceConnection:
        case EventRole::ConfirmExclusiveApplication:
            if (cancelSent_) {
                break;
            }
            // With two confirmations planned, the first two prompts are answered and the third
            // cancels; with zero the first one cancels. A prompt that arrives while an answer is
            // waiting replaces it, restarts the delay and uses up another confirmation.
            if (confirmationsLeft_ == 0) {
                Cancel();
            } else {
                --confirmationsLeft_;
                confirmation_ = *ConfirmationFor(role);
                confirmAt_ = Clock::now() + plan_.confirmationDelay;
            }
            break;
        case EventRole::Unknown:
            break;
        }
    }

    void OnProgress(const nlohmann::json& event) {
        const std::string status = Text(event, "pr_status");
        const std::optional<long long> percent = Number(event, "pr_percent");
        const std::optional<long long> total = Number(event, "pr_total_size");
        if (percent && total && *percent >= 0 && *total >= 0) {
            // Multiplying before dividing keeps the fraction: 40 percent of 8388608 bytes gives
            // 3355443. Percentages above 100 count as 100.
            const std::uint64_t moved = static_cast<std::uint64_t>(*total) *
                                        static_cast<std::uint64_t>(std::min(*percent, 100LL)) / 100;
            if (status == "downloading") {
                // Keeps the largest amount seen, so a later, lower report does not reduce it.
                record_.bytesDownloaded = std::max(record_.bytesDownloaded, moved);
            } else if (status == "uploading") {
                record_.bytesUploaded = std::max(record_.bytesUploaded, moved);
            }
        }
        if (cancelSent_) {
            return;
        }
        // The percentage applies to progress of whatever status: with 40 planned, 39 goes on and
        // 45 cancels. A missing percentage leaves only the status to decide.
        if ((plan_.cancelAtPercent && percent && *percent >= *plan_.cancelAtPercent) ||
            (plan_.cancelAtStatus && status == *plan_.cancelAtStatus)) {
            Cancel();
        }
    }

    PageRecord Finish(PageOutcome outcome, const std::string& endedBy) {
        done_ = true;
        record_.outcome = outcome;
        record_.endedBy = endedBy;
        // Without a start request the elapsed time stays zero.
        if (startedAt_) {
            record_.elapsed = Clock::now() - *startedAt_;
        }
        listener_.Ended(record_);
        return record_;
    }

    PageChannel& handler_;
    // A reference, not a copy, so the plan must outlive the playback; PlayPage holds both within
    // one call.
    const PagePlan& plan_;
    PageListener& listener_;
    const std::atomic<bool>* cancelNow_;
    unsigned confirmationsLeft_;

    Stage stage_ = Stage::Version;
    bool done_ = false;
    bool cancelSent_ = false;
    Clock::time_point deadline_;
    Clock::time_point nextPoll_;
    std::optional<Clock::time_point> startedAt_;
    std::optional<Clock::time_point> confirmAt_;
    std::string confirmation_;
    PageRecord record_;
};

} // namespace

const char* OutcomeName(PageOutcome outcome) {
    switch (outcome) {
    case PageOutcome::Completed:
        return "completed";
    case PageOutcome::Cancelled:
        return "cancelled";
    case PageOutcome::Failed:
        return "failed";
    case PageOutcome::NotPrimary:
        return "not the primary page";
    case PageOutcome::NoAnswer:
        break;
    }
    return "no answer";
}

PageRecord PlayPage(PageChannel& handler, const PagePlan& plan, PageListener& listener,
                    const std::atomic<bool>* cancelNow) {
    return Playback(handler, plan, listener, cancelNow).Run();
}
