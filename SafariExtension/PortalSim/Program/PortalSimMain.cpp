// korvex-portal-sim: the portal's web server and the camera's internet on loopback, for the
// demo: the task, the supported-device list, the blob to download and the upload place.

#include <signal.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "PortalServer.h"
#include "PortalSite.h"
#include "ProgramOptions.h"

namespace {

// The defaults named here are plain text and must be kept in step with Options and SiteOptions by
// hand.
const char kUsage[] =
    "usage: korvex-portal-sim [options]\n"
    "  --listen HOST:PORT   address to serve on (default 127.0.0.1:0, a free port)\n"
    "  --blob-size N        bytes the camera downloads (default 8388608)\n"
    "  --upload-size N      bytes the camera uploads (default 1048576)\n"
    "  --processing-ms N    the camera's work between download and upload (default 0)\n"
    "  --vid N --mtp-pid N --app-pid N --msc-pid N\n"
    "                       the supported camera (default korvex-camera-sim's)\n"
    "The addresses go to standard output first, one per line, then one line per request.\n"
    "SIGTERM or SIGINT ends the program.\n";

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    PortalSim::SiteOptions site;
};

// One option; false, having said why, for an unknown one or a bad value.
bool Take(const std::string& name, const std::string& value, Options& options) {
    // The product options change the first camera only, and the default list must hold at least
    // one, since front() on an empty list is undefined.
    PortalSim::SupportedCamera& camera = options.site.cameras.front();
    bool ok = true;
    if (name == "--listen") {
        // Split at the last colon, so a host may hold colons itself: "::1:8080" gives "::1" and
        // 8080. An empty host, as in ":80", is refused.
        const auto colon = value.rfind(':');
        ok = colon != std::string::npos && colon > 0 &&
             ParseOptionNumber(value.substr(colon + 1), 0xFFFF, options.port);
        options.host = value.substr(0, colon);
    } else if (name == "--blob-size") {
        // The second argument is the ceiling: 4 GiB here, 1 GiB for the upload, one minute for the
        // processing and 65535 for the 16-bit USB ids.
        ok = ParseOptionNumber(value, 1ull << 32, options.site.blobSize);
    } else if (name == "--upload-size") {
        ok = ParseOptionNumber(value, 1ull << 30, options.site.uploadSize);
    } else if (name == "--processing-ms") {
        ok = ParseOptionNumber(value, 60000, options.site.processingMs);
    } else if (name == "--vid") {
        ok = ParseOptionNumber(value, 0xFFFF, camera.vendorId);
    } else if (name == "--mtp-pid") {
        ok = ParseOptionNumber(value, 0xFFFF, camera.mtpProductId);
    } else if (name == "--app-pid") {
        ok = ParseOptionNumber(value, 0xFFFF, camera.applicationProductId);
    } else if (name == "--msc-pid") {
        ok = ParseOptionNumber(value, 0xFFFF, camera.massStorageProductId);
    } else {
        std::fprintf(stderr, "korvex-portal-sim: unknown option %s\n%s", name.c_str(), kUsage);
        // Returns at once, so that the message about a bad value does not follow.
        return false;
    }
    if (!ok) {
        std::fprintf(stderr, "korvex-portal-sim: bad value for %s: %s\n", name.c_str(),
                     value.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!ReadProgramOptions(argc, argv, "korvex-portal-sim", help,
                            [&options](const std::string& name, const std::string& value) {
                                return Take(name, value, options);
                            })) {
        // The exit status is 2 for a bad command line and 1 when the server cannot start.
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Threads inherit the signal mask of the thread that makes them, so the stop signals are
    // blocked before the server starts; they then stay pending for the sigwait below.
    const sigset_t stopSignals = BlockStopSignals();
    // A client that hangs up then shows as a failed write instead of ending the program.
    signal(SIGPIPE, SIG_IGN);

    // Guards standard output between the server's log lines and the address block below. Declared
    // before the server, whose callback refers to it, so that it is destroyed after it.
    std::mutex output;
    PortalSim::PortalServer server([&output](const std::string& line) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("portal: %s\n", line.c_str());
        // Output to a pipe is buffered in blocks, so without the flush a waiting reader would see
        // the line late.
        std::fflush(stdout);
    });
    std::string error;
    if (!server.Start(options.host, options.port, error)) {
        std::fprintf(stderr, "korvex-portal-sim: %s\n", error.c_str());
        return 1;
    }
    // Published after the start, because with port 0 the real port is not known before it.
    const PortalSim::PublishedSite site = PortalSim::PublishSite(server, options.site);
    {
        // Held over the whole block, so that no request line falls between the addresses.
        std::lock_guard<std::mutex> lock(output);
        std::printf(
            "task %s\ndevice-list %s\nblob %zu bytes sha256 %s\nupload %zu bytes sha256 %s\n",
            site.taskUrl.c_str(), site.deviceListUrl.c_str(), site.blobSize,
            site.blobSha256.c_str(), site.uploadSize, site.uploadSha256.c_str());
        std::fflush(stdout);
    }
    int received = 0;
    // Blocks the main thread until a stop signal arrives; sigwait gives 0 on success and an error
    // number otherwise.
    const int status = sigwait(&stopSignals, &received) == 0 ? 0 : 1;
    server.Stop();
    return status;
}
