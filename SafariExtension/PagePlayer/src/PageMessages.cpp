/*
 * Builds the JSON frames the page sends and sorts the ones that come back. A command travels as
 * JSON text inside the frame's user info, and an answer's text is parsed again before it counts as
 * a result or an event. One table gives each known event both its role and its sentence, and
 * ConfirmationFor turns a prompt's role into the command that answers it.
 */
#include "PageMessages.h"

#include <array>

namespace PageMessages {
namespace {

struct KnownEvent {
    const char* name;
    EventRole role;
    const char* description;
};

// The size is written out and must grow with each added row. A size larger than the list would
// leave rows with a null name, which Find cannot compare.
const std::array<KnownEvent, 15> kEvents = {{
    {kProgressEvent, EventRole::Progress, "the camera is working"},
    {kCompleteEvent, EventRole::Completed, "the download is complete"},
    {kCancelledEvent, EventRole::Cancelled, "the download was cancelled"},
    {"korvex_ev_detect_none_device", EventRole::ConfirmDeviceConnection,
     "no camera found: connect one and confirm"},
    {"korvex_ev_detect_multi_devices", EventRole::ConfirmDeviceConnection,
     "several cameras found: leave one connected and confirm"},
    {"korvex_ev_detect_device_busy", EventRole::ConfirmDeviceConnection,
     "the camera is busy: confirm to try again"},
    {"korvex_ev_detect_gvr", EventRole::ConfirmExclusiveApplication,
     "a desktop program uses the camera: close it and confirm"},
    {"korvex_ev_detect_hpx", EventRole::ConfirmExclusiveApplication,
     "a desktop program holds the camera's media: close it and confirm"},
    {"korvex_ev_unknown_error", EventRole::Failed, "the download failed"},
    {"korvex_ev_failed_deviceinfo_dl", EventRole::Failed,
     "the supported-device list could not be downloaded"},
    {"korvex_ev_failed_deviceinfo_read", EventRole::Failed,
     "the supported-device list could not be read"},
    {"korvex_ev_failed_mode_switch", EventRole::Failed, "the camera did not switch its mode"},
    {"korvex_ev_usb_connection_error", EventRole::Failed, "the camera's USB connection failed"},
    {"korvex_ev_network_connection_error", EventRole::Failed,
     "the camera's network connection failed"},
    {"korvex_ev_error_from_device", EventRole::Failed, "the camera reported an error"},
}};

// Matches the exact name. The pointer leads into the static table and so stays valid; null means
// an unknown name, and both callers check for it.
const KnownEvent* Find(const std::string& event) {
    for (const KnownEvent& known : kEvents) {
        if (event == known.name) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

nlohmann::json MessageFrame(const std::string& page, const std::string& name) {
    return {{"page", page}, {"name", name}};
}

nlohmann::json CommandFrame(const std::string& page, const std::string& command,
                            const Params& params) {
    // The request is dumped to text because korvex_cmd holds a string, not a nested object. Empty
    // params become an empty object, so "param" is present in every command.
    const nlohmann::json request = {{"cmd", command}, {"param", params}};
    return {{"page", page}, {"name", command}, {"userInfo", {{"korvex_cmd", request.dump()}}}};
}

Answer ReadAnswer(const nlohmann::json& frame) {
    // Starts as Unreadable with the whole frame as its body, so each early return hands the frame
    // back unchanged.
    Answer answer{Answer::Kind::Unreadable, frame};
    if (!frame.is_object() || !frame.contains("name") || !frame.contains("userInfo")) {
        return answer;
    }
    const nlohmann::json& name = frame["name"];
    const nlohmann::json& userInfo = frame["userInfo"];
    if (!userInfo.is_object() || !userInfo.contains("result") || !userInfo["result"].is_string()) {
        return answer;
    }
    nlohmann::json body =
        nlohmann::json::parse(userInfo["result"].get<std::string>(), nullptr, false);
    // Text that does not parse gives a discarded value, which is not an object either, so this one
    // check rejects both bad JSON and values such as [1,2].
    if (!body.is_object()) {
        return answer;
    }
    // The frame's name and the key inside must agree: a result reply that holds only "event" stays
    // unreadable. A name that is not a string compares unequal and does not throw.
    if (name == kResultReply && body.contains("cmd")) {
        return {Answer::Kind::Result, std::move(body)};
    }
    if (name == kEventReply && body.contains("event")) {
        return {Answer::Kind::Event, std::move(body)};
    }
    return answer;
}

EventRole RoleOf(const std::string& event) {
    const KnownEvent* known = Find(event);
    return known != nullptr ? known->role : EventRole::Unknown;
}

std::string Describe(const std::string& event) {
    const KnownEvent* known = Find(event);
    return known != nullptr ? known->description : "an event the page does not know";
}

std::optional<std::string> ConfirmationFor(EventRole role) {
    if (role == EventRole::ConfirmDeviceConnection) {
        return std::string(kConfirmedDeviceConnection);
    }
    if (role == EventRole::ConfirmExclusiveApplication) {
        return std::string(kConfirmedExclusiveApplication);
    }
    // The player dereferences the answer for the two prompt roles without a check, so those two
    // must keep a value here.
    return std::nullopt;
}

} // namespace PageMessages
