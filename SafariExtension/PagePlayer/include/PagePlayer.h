#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HandlerConnection.h"
#include "PageMessages.h"

// How the page plays one download.
struct PagePlan {
    std::string page = "1";
    std::string taskUrl;
    std::chrono::milliseconds pollInterval{100};
    // How often the page answers a prompt (no camera, several, busy, a conflicting program)
    // before it gives up and cancels; each answer comes this long after the prompt.
    unsigned confirmations = 0;
    std::chrono::milliseconds confirmationDelay{1000};
    // The page cancels at the first progress at or above this percentage, or of this status.
    std::optional<int> cancelAtPercent;
    std::optional<std::string> cancelAtStatus;
    // From the first message to the sequence's end; then the page cancels and waits this much
    // longer for the cancellation.
    std::chrono::milliseconds limit{300000};
    std::chrono::milliseconds cancelGrace{15000};
};

enum class PageOutcome {
    Completed,
    Cancelled,
    Failed,
    NotPrimary,
    // The handler ended, or no end came within the plan's limit.
    NoAnswer
};
const char* OutcomeName(PageOutcome outcome);

// What the page saw.
struct PageRecord {
    PageOutcome outcome = PageOutcome::NoAnswer;
    std::string version;
    // The event or result that ended the play, empty for NoAnswer.
    std::string endedBy;
    std::vector<nlohmann::json> results;
    std::vector<nlohmann::json> events;
    // From the start request to the end.
    std::chrono::steady_clock::duration elapsed{};
    // What the progress reports say the camera moved in each direction.
    std::uint64_t bytesDownloaded = 0;
    std::uint64_t bytesUploaded = 0;
};

// Told of everything the page sends and receives, in order, on the playing thread.
class PageListener {
public:
    virtual ~PageListener() = default;
    virtual void Sent(const std::string& /*command*/, const PageMessages::Params& /*params*/) {}
    virtual void Answered(const nlohmann::json& /*result*/) {}
    virtual void Notified(const nlohmann::json& /*event*/) {}
    virtual void Unreadable(const nlohmann::json& /*frame*/) {}
    virtual void Ended(const PageRecord& /*record*/) {}
};

// Plays the page over the handler: the version, the check for another instance, the start
// with the task's address, then polls, answers prompts and cancels as planned, or when
// `cancelNow` becomes true, until the sequence ends.
PageRecord PlayPage(PageChannel& handler, const PagePlan& plan, PageListener& listener,
                    const std::atomic<bool>* cancelNow = nullptr);
