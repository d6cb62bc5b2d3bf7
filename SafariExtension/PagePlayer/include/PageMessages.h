#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The page's side of the road, in one place: what the portal's script sends through the
// browser's relay and what comes back (the frame around each message is in PageFrame.h).
//
// 1. When it loads, the page asks "korvex_get_appversion" (no user info). The handler
//    answers at once with "korvep_result", result {"cmd": "korvex_get_appversion",
//    "korvex_result": "success", "version": ...}. It also removes both databases and asks a
//    host that serves no other page to quit, so a page sends it only then.
// 2. Commands carry the user info {"korvex_cmd": request text}, where the request text is
//    the JSON text {"cmd": command, "param": {name: string value}}; nothing comes back at
//    once. The page sends "korvex_check_other_instance", then "korvex_request_sequence_start"
//    with "trigger_url" = the task's address; later "korvex_request_sequence_cancel" and the
//    answers to prompts (below). "korvex_get_environment_information" is a command too.
// 3. Every poll interval the page sends "korvex_get_result". Every row waiting in the
//    result database comes back, to whichever page polls first: a command's result as
//    "korvep_result" {"type": "cmd", "result": text with "cmd", "korvex_result" and the
//    command's own keys}, an event as "korvep_callback" {"type": "ev", "result": text with
//    "event" and its parameters}. Results of another page's commands arrive here too.
//
// Events: "korvex_ev_progress" (pr_status, pr_text, pr_percent, pr_total_size,
// pr_estimated_time) while the camera works; the sequence ends with
// "korvex_ev_complete_download", "korvex_ev_finish_to_cancel_successfully" or an error event
// (device_result_code); the prompts wait for the page: no camera, several cameras or a busy
// camera for "korvex_notify_confirmed_device_connection", a conflicting desktop program for
// "korvex_notify_confirmed_exclusive_application".
namespace PageMessages {

constexpr char kGetAppVersion[] = "korvex_get_appversion";
constexpr char kGetResult[] = "korvex_get_result";
constexpr char kCheckOtherInstance[] = "korvex_check_other_instance";
constexpr char kSequenceStart[] = "korvex_request_sequence_start";
constexpr char kSequenceCancel[] = "korvex_request_sequence_cancel";
constexpr char kConfirmedDeviceConnection[] = "korvex_notify_confirmed_device_connection";
constexpr char kConfirmedExclusiveApplication[] = "korvex_notify_confirmed_exclusive_application";
constexpr char kGetEnvironmentInformation[] = "korvex_get_environment_information";

constexpr char kResultReply[] = "korvep_result";
constexpr char kEventReply[] = "korvep_callback";

constexpr char kProgressEvent[] = "korvex_ev_progress";
constexpr char kCompleteEvent[] = "korvex_ev_complete_download";
constexpr char kCancelledEvent[] = "korvex_ev_finish_to_cancel_successfully";

using Params = std::map<std::string, std::string>;

// The frame for the relay: a message of the page without user info, or a command.
nlohmann::json MessageFrame(const std::string& page, const std::string& name);
nlohmann::json CommandFrame(const std::string& page, const std::string& command,
                            const Params& params = {});

// One frame from the handler, as the page sees it.
struct Answer {
    enum class Kind {
        Result,
        Event,
        // An error frame of the handler or a frame the page cannot read.
        Unreadable
    };
    Kind kind = Kind::Unreadable;
    // The parsed result or event text; for Unreadable the frame itself.
    nlohmann::json body;
};
Answer ReadAnswer(const nlohmann::json& frame);

// What an event means for the page.
enum class EventRole {
    Progress,
    Completed,
    Cancelled,
    Failed,
    ConfirmDeviceConnection,
    ConfirmExclusiveApplication,
    // A name the page does not know.
    Unknown
};
EventRole RoleOf(const std::string& event);
// A short sentence for a person.
std::string Describe(const std::string& event);
// The command that answers a prompt, for the two confirmation roles.
std::optional<std::string> ConfirmationFor(EventRole role);

} // namespace PageMessages
