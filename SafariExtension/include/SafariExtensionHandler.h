#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ContainingApp.h"
#include "ExtensionPage.h"
#include "SharedDatabases.h"

// Everything the page says to the rest of the system passes here: the handler starts the
// host when it does not run, stores the page's requests in the command database, hands the
// page the rows of the result database and answers the version query itself.
class SafariExtensionHandler {
public:
    // Where the host and the extension meet; the default is the group container.
    struct Shared {
        CommandDatabase commands;
        ResultDatabase results;
        // Where the notifications to the host are posted; none without a container.
        std::optional<std::string> notificationFolder;
    };
    static Shared InContainer();

    // No version means the bundle has none: the version query gets no answer.
    SafariExtensionHandler(IContainingApp& containingApp, Shared shared,
                           std::optional<std::string> version);

    // One message of a page; userInfo is null when the message had none.
    void HandleMessage(const std::string& name, IExtensionPage& page,
                       const nlohmann::json& userInfo);

    bool IsContainingAppRunning() const;
    void WriteCommand(const std::string& page, const std::string& request) const;
    // Compact JSON, or "{}" when the value cannot be written.
    static std::string JsonString(const nlohmann::json& dictionary);

private:
    void forward(IExtensionPage& page, const nlohmann::json& userInfo) const;
    void deliverResults(IExtensionPage& page) const;
    void replyVersion(const std::string& name, IExtensionPage& page) const;

    IContainingApp& containingApp_;
    const Shared shared_;
    const std::optional<std::string> version_;
};
