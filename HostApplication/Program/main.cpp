#include <signal.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "AppDelegate.h"
#include "AppPreferences.h"
#include "BrowserWatch.h"
#include "HostHttpServices.h"
#include "HostSettings.h"
#include "IGlueLibrary.h"
#include "InstanceLock.h"
#include "MainLoop.h"
#include "ProcessExit.h"
#include "SharedContainer.h"
#include "ViewController.h"

// VexaDownloader: the process in which the core library serves the browser's pages. The
// extension's handler starts it; it quits by itself. Nothing it holds is torn down on the
// way out, since the library's threads may still be running.
int main() {
    // A peer that closes its end must not end the process.
    signal(SIGPIPE, SIG_IGN);

    const std::optional<std::string> folder = SharedContainer::Folder();
    if (!folder) {
        std::cerr << "VexaDownloader: the group container cannot be located\n";
        EndProcessNow(1);
    }
    // Taken before the databases are touched, and held until the process ends.
    const std::string lockFile = *folder + "/" + SharedContainer::kHostLockFile;
    const std::unique_ptr<GroupContainer::InstanceLock> instanceLock =
        GroupContainer::InstanceLock::TryAcquire(lockFile);
    if (!instanceLock) {
        if (GroupContainer::InstanceLock::IsHeld(lockFile)) {
            EndProcessNow(0);
        }
        std::cerr << "VexaDownloader: cannot open the instance lock " << lockFile << "\n";
        EndProcessNow(1);
    }

    ViewController window;
    window.viewDidLoad();

    Application::MainLoop mainLoop;
    VexaBPLibrary library;
    HostHttpServices network;
    const BrowserWatch browser = BrowserWatch::FromEnvironment();
    AppDelegate delegate(
        mainLoop, library, network, *folder,
        ReadHostTimerSettings(Preferences::AppPreferences(kHostPreferencesIdentifier)),
        [&browser] { return browser.IsBrowserRunning(); });
    delegate.applicationDidFinishLaunching();
    mainLoop.Run();
    EndProcessNow(0);
}
