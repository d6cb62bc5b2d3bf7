#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ContainingApp.h"
#include "ExtensionPage.h"
#include "SafariExtensionHandler.h"
#include "ScratchFolder.h"

// A host that is running or not, and counts how often it was asked to start.
class FakeContainingApp : public IContainingApp {
public:
    bool IsRunning() const override { return running; }
    bool Open() override {
        ++opened;
        return true;
    }

    bool running = false;
    int opened = 0;
};

// A page that keeps what it was sent.
class RecordingPage : public IExtensionPage {
public:
    explicit RecordingPage(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string Identifier() const override { return identifier_; }
    void DispatchMessageToScript(const std::string& name, const nlohmann::json& userInfo) override {
        sent.emplace_back(name, userInfo);
    }

    std::vector<std::pair<std::string, nlohmann::json>> sent;

private:
    std::string identifier_;
};

// The handler over both databases in a scratch folder that also carries the notifications.
class HandlerFixture : public ::testing::Test {
protected:
    SafariExtensionHandler::Shared Shared() const {
        return {CommandDatabase(container / "korvexex.db"), ResultDatabase(container / "korvex.db"),
                container.Path()};
    }
    std::string CommandFile() const { return container / "korvexex.db"; }
    std::string ResultFile() const { return container / "korvex.db"; }

    ScratchFolder container;
    FakeContainingApp host;
    SafariExtensionHandler handler{host, Shared(), std::string("2.3.4")};
};
