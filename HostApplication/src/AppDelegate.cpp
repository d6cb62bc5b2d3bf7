/*
 * Runs the host's life on the main loop: it feeds polled commands to the core and decides when the
 * process may end. After applicationDidFinishLaunching, a repeating timer checks the browser and
 * polls for commands, and a one-shot timer ends an idle host. Notifications can restart the idle
 * timer or ask for the end, which is granted according to the page that holds the core.
 */
#include "AppDelegate.h"

#include "SharedContainer.h"

namespace {

std::string InFolder(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

} // namespace

// The core and the poller build their database paths from containerFolder_, so that member must be
// declared before both.
AppDelegate::AppDelegate(Application::MainLoop& mainLoop, IGlueLibrary& library,
                         IHostNetworkServices& network, std::string containerFolder,
                         HostTimerSettings settings, std::function<bool()> isBrowserRunning)
    : mainLoop_(mainLoop), containerFolder_(std::move(containerFolder)), settings_(settings),
      isBrowserRunning_(std::move(isBrowserRunning)),
      appCore(mainLoop, library, network,
              ResultDatabase(InFolder(containerFolder_, SharedContainer::kResultDatabaseFile))),
      poller_(mainLoop,
              CommandDatabase(InFolder(containerFolder_, SharedContainer::kCommandDatabaseFile)),
              [this](const std::string& page, const std::string& request) {
                  appCore.MethodCall(page, request);
              }) {}

void AppDelegate::applicationDidFinishLaunching() {
    observer_ = std::make_unique<Notifications::Observer>(
        mainLoop_.Context(), containerFolder_,
        [this](const Notifications::Notification& notification) {
            handleNotification(notification);
        });
    scheduleIdleTimer();
    safariCheckTimer = std::make_unique<Application::MainLoopTimer>(
        mainLoop_, settings_.browserCheckInterval, Application::MainLoopTimer::Repeat::Repeating,
        [this] { isSafariAppRunning(); });
    // Clears results left by an earlier run; doing this later could remove answers written in this
    // one.
    ResultDatabase(InFolder(containerFolder_, SharedContainer::kResultDatabaseFile)).Remove();
}

// Polling shares this timer, so browserCheckInterval also bounds how quickly a command is noticed.
// With no browser left, pending commands are not read.
void AppDelegate::isSafariAppRunning() {
    if (!isBrowserRunning_()) {
        mainLoop_.Terminate();
        return;
    }
    poller_.CheckDatabase();
}

void AppDelegate::fireTerminateTimerWithNotification() {
    scheduleIdleTimer();
}

// Without a page this is the idle check, which ends the loop only if nobody holds the core. With
// holder "A", a request from "A" ends it and one from "B" is ignored. The idle timer fires once,
// so after finding a holder it stays quiet until a notification arms it again.
void AppDelegate::terminateContainingAppWithNotification(const std::optional<std::string>& page) {
    const std::string holder = appCore.GetPage();
    if (holder.empty() || (page && holder == *page)) {
        mainLoop_.Terminate();
    }
}

void AppDelegate::handleNotification(const Notifications::Notification& notification) {
    if (notification.name == SharedContainer::kContainingAppTerminateTimerFire) {
        // A terminate event without an object is ignored; passed on, it would count as an idle
        // expiry.
        fireTerminateTimerWithNotification();
    } else if (notification.name == SharedContainer::kCommandTerminateEvent &&
               notification.object) {
        terminateContainingAppWithNotification(notification.object);
    }
}

void AppDelegate::scheduleIdleTimer() {
    // The old timer is destroyed first: its expiry must not run any more.
    timer.reset();
    timer = std::make_unique<Application::MainLoopTimer>(
        mainLoop_, settings_.idleTerminateInterval, Application::MainLoopTimer::Repeat::Once,
        [this] { terminateContainingAppWithNotification(std::nullopt); });
}
