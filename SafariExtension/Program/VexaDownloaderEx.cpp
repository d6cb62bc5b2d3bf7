// The extension's message handler, started by the browser as a native-messaging host: the
// relay's frames on standard input, the answers on standard output.

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "NativeMessagingHost.h"
#include "SharedContainer.h"

namespace {

#ifndef VEXA_HOST_EXECUTABLE
std::string besideThisProgram(const char* name) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return name;
    }
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + name;
}
#endif

// KORVEX_HOST_EXECUTABLE, else the host that the build names, else the one beside us.
std::string hostExecutable() {
    if (const char* chosen = std::getenv("KORVEX_HOST_EXECUTABLE"); chosen && *chosen) {
        return chosen;
    }
#ifdef VEXA_HOST_EXECUTABLE
    return VEXA_HOST_EXECUTABLE;
#else
    return besideThisProgram("VexaDownloader");
#endif
}

} // namespace

int main() {
    // A relay that went away must end the loop through a failed write, not kill us; the
    // hosts we start are nobody's to wait for.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);

    HostProgram host(SharedContainer::FilePath(SharedContainer::kHostLockFile), hostExecutable(),
                     getppid());
    SafariExtensionHandler handler(host, SafariExtensionHandler::InContainer(),
                                   std::string(VEXA_EXTENSION_VERSION));
    RunNativeMessagingHost(STDIN_FILENO, STDOUT_FILENO, handler);
    return EXIT_SUCCESS;
}
