#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

// The messages between the browser's relay and this handler, one JSON object per
// native-messaging frame.
//
// From the relay, one message of a page:
//   {"page": <page identifier>, "name": <message name>, "userInfo": <object, optional>}
// The page identifier names the page (the tab and frame) that sent the message: a JSON
// integer of 64 bits, or a text holding one in decimal. A "userInfo" that is not an object
// counts as missing.
//
// To the relay, one message for a page:
//   {"page": <the identifier as it came>, "name": "korvep_result" | "korvep_callback",
//    "userInfo": {"type": "cmd" | "ev", "result": <text>}}
// and, for a frame that could not be taken as a message:
//   {"error": <reason>} with "page" as well when the frame named one. The relay does not
//   pass these on to a page.
namespace PageFrame {

// The reasons of an error frame.
constexpr char kFrameTooLarge[] = "frame_too_large";
constexpr char kFrameTruncated[] = "frame_truncated";
constexpr char kNotJson[] = "not_json";
constexpr char kNotAnObject[] = "not_an_object";
constexpr char kMissingPage[] = "missing_page";
constexpr char kMissingName[] = "missing_name";
constexpr char kReplyTooLarge[] = "reply_too_large";

struct PageMessage {
    // The identifier as the relay wrote it, echoed in the replies.
    nlohmann::json page;
    // Its decimal text, as the databases keep it.
    std::string pageIdentifier;
    std::string name;
    std::optional<nlohmann::json> userInfo;
};

struct FrameError {
    std::string reason;
    // The frame's page when it named a usable one.
    std::optional<nlohmann::json> page;
};

std::variant<PageMessage, FrameError> Parse(const std::string& body);

// The frame bodies this handler writes; text that is not valid UTF-8 is written with
// replacement characters.
std::string Reply(const nlohmann::json& page, const std::string& name,
                  const nlohmann::json& userInfo);
std::string Error(const FrameError& error);

} // namespace PageFrame
