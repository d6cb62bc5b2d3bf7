#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CommandPoller.h"
#include "HostSettings.h"
#include "IAppCore.h"
#include "MainLoop.h"
#include "MainLoopTimer.h"
#include "Notifications.h"

// The host's life: it starts the library at once, and once launched polls the page's
// requests at every browser check, and quits when the browser has gone, when the extension
// asks it to for the page that holds the core (or while none does), or when it has been
// idle while no page holds the core. Everything runs on the main loop's thread; quitting
// only terminates the loop.
class AppDelegate {
public:
    AppDelegate(Application::MainLoop& mainLoop, IGlueLibrary& library,
                IHostNetworkServices& network, std::string containerFolder,
                HostTimerSettings settings, std::function<bool()> isBrowserRunning);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Listens for the extension's notifications, starts both timers and removes a result
    // database left over from an earlier run. The command database stays: it may hold the
    // request that made the extension start the host.
    void applicationDidFinishLaunching();
    // The browser check: quits when the browser has gone, else polls the requests once.
    void isSafariAppRunning();
    // Results were just delivered to a page: the idle time starts again.
    void fireTerminateTimerWithNotification();
    // Quits when no page holds the core or when page does; no page is the idle timer's
    // expiry, which quits only while no page holds the core.
    void terminateContainingAppWithNotification(const std::optional<std::string>& page);

private:
    void handleNotification(const Notifications::Notification& notification);
    void scheduleIdleTimer();

    Application::MainLoop& mainLoop_;
    const std::string containerFolder_;
    const HostTimerSettings settings_;
    const std::function<bool()> isBrowserRunning_;
    IAppCore appCore;
    CommandPoller poller_;
    std::unique_ptr<Notifications::Observer> observer_;
    std::unique_ptr<Application::MainLoopTimer> timer;
    std::unique_ptr<Application::MainLoopTimer> safariCheckTimer;
};
