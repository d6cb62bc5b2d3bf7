/*
 * Sorts each page message by name after making sure that a start of the host was tried. A
 * forwarded command becomes a row in the command database; a result query empties the result
 * database and sends each row to the asking page; a version query clears both databases and
 * answers from the version given at construction. Other names get no answer. Traffic with the host
 * goes through the databases and posted notifications, never through a direct call with data.
 */
#include "SafariExtensionHandler.h"

#include <algorithm>
#include <array>

#include "Notifications.h"
#include "SharedContainer.h"

namespace {

constexpr char kGetResult[] = "korvex_get_result";
constexpr char kGetAppVersion[] = "korvex_get_appversion";

// What the host serves; anything else (the retry after a busy camera among them) is not
// the page's to send.
constexpr std::array<const char*, 6> kForwardedCommands = {
    "korvex_request_sequence_start",
    "korvex_request_sequence_cancel",
    "korvex_notify_confirmed_exclusive_application",
    "korvex_notify_confirmed_device_connection",
    "korvex_check_other_instance",
    "korvex_get_environment_information",
};

bool isForwarded(const std::string& name) {
    return std::any_of(kForwardedCommands.begin(), kForwardedCommands.end(),
                       [&name](const char* command) { return name == command; });
}

} // namespace

SafariExtensionHandler::Shared SafariExtensionHandler::InContainer() {
    return {CommandDatabase::InContainer(), ResultDatabase::InContainer(),
            SharedContainer::Folder()};
}

SafariExtensionHandler::SafariExtensionHandler(IContainingApp& containingApp, Shared shared,
                                               std::optional<std::string> version)
    : containingApp_(containingApp), shared_(std::move(shared)), version_(std::move(version)) {}

void SafariExtensionHandler::HandleMessage(const std::string& name, IExtensionPage& page,
                                           const nlohmann::json& userInfo) {
    // Done for every message, even one whose name is not known below. The outcome of Open is not
    // used, so a request is stored whether or not the start worked.
    if (!IsContainingAppRunning()) {
        containingApp_.Open();
    }
    if (name == kGetResult) {
        deliverResults(page);
    } else if (name == kGetAppVersion) {
        replyVersion(name, page);
    } else if (isForwarded(name)) {
        forward(page, userInfo);
    }
}

bool SafariExtensionHandler::IsContainingAppRunning() const {
    return containingApp_.IsRunning();
}

void SafariExtensionHandler::WriteCommand(const std::string& page,
                                          const std::string& request) const {
    shared_.commands.Insert(page, request);
}

std::string SafariExtensionHandler::JsonString(const nlohmann::json& dictionary) {
    // dump throws on text that is not valid UTF-8, and the exception must not leave the message
    // loop.
    try {
        return dictionary.dump();
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

// A message without a text under "korvex_cmd" is dropped without an answer. The text is stored
// unparsed: {"korvex_cmd": "{}"} stores "{}".
void SafariExtensionHandler::forward(IExtensionPage& page, const nlohmann::json& userInfo) const {
    if (!userInfo.is_object()) {
        return;
    }
    const auto request = userInfo.find("korvex_cmd");
    if (request == userInfo.end() || !request->is_string()) {
        return;
    }
    WriteCommand(page.Identifier(), request->get<std::string>());
}

void SafariExtensionHandler::deliverResults(IExtensionPage& page) const {
    TakenRows<ResultRow> taken = shared_.results.Take();
    // Rows are handed on only once they are gone from the file, so none reaches a page twice.
    if (!taken.Commit() || taken.Rows().empty()) {
        return;
    }
    for (const ResultRow& row : taken.Rows()) {
        // A "return" row answers a command; any other process value, such as "callback", is sent
        // as an event. The row's text stays a JSON string and is not parsed.
        if (row.process == "return") {
            page.DispatchMessageToScript("korvep_result", {{"type", "cmd"}, {"result", row.param}});
        } else {
            page.DispatchMessageToScript("korvep_callback",
                                         {{"type", "ev"}, {"result", row.param}});
        }
    }
    // Posted after all rows have been passed on, and once for the whole batch. It names no page.
    if (shared_.notificationFolder) {
        Notifications::Post(*shared_.notificationFolder,
                            {SharedContainer::kContainingAppTerminateTimerFire, std::nullopt});
    }
}

void SafariExtensionHandler::replyVersion(const std::string& name, IExtensionPage& page) const {
    // Asked again, because a host started at the top of HandleMessage may not hold its lock yet;
    // then no notification is posted.
    if (IsContainingAppRunning() && shared_.notificationFolder) {
        Notifications::Post(*shared_.notificationFolder,
                            {SharedContainer::kCommandTerminateEvent, page.Identifier()});
    }
    // Both databases are cleared before the version is checked, so this happens even when no
    // answer follows. Commands stored earlier and not yet taken are lost with them.
    shared_.results.Remove();
    shared_.commands.Remove();
    if (!version_) {
        return;
    }
    // The answer is JSON inside a JSON string, since "result" carries text; the page has to parse
    // it once more.
    const nlohmann::json reply = {
        {"cmd", name}, {"korvex_result", "success"}, {"version", *version_}};
    page.DispatchMessageToScript("korvep_result", {{"type", "cmd"}, {"result", JsonString(reply)}});
}
