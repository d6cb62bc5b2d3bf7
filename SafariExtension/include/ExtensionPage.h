#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The page that sent the message being handled: what the handler may answer it.
class IExtensionPage {
public:
    virtual ~IExtensionPage() = default;
    // Decimal text of the page's 64-bit identifier.
    virtual std::string Identifier() const = 0;
    virtual void DispatchMessageToScript(const std::string& name,
                                         const nlohmann::json& userInfo) = 0;
};
