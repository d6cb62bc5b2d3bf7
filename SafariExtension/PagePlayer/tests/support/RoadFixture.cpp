/*
 * Builds the world of one test on loopback and takes it down again. SetUp starts the portal,
 * Publish fills site_ and writes the settings, and StartCameras sets usbIp_; Connect hands the
 * container and the bus to a handler through its environment, so a bus set later does not reach
 * that handler. Play joins a handler, a printer and a listener for one call of PlayPage and
 * gathers the output in road_, which TearDown prints after a failure. The free functions reduce a
 * page's record to what the tests compare.
 */
#include "support/RoadFixture.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "InstanceLock.h"
#include "RoadPrinter.h"
#include "SharedContainer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kHostEndLimit = 20s;

// Passes every call to the printer, and lets a test act at a moment of the road.
class WatchingListener : public PageListener {
public:
    // The printer is held by reference and must outlive the listener; Play declares it first for
    // that reason.
    WatchingListener(PageListener& printer, std::function<void(const nlohmann::json&)> onEvent)
        : printer_(printer), onEvent_(std::move(onEvent)) {}

    void Sent(const std::string& command, const PageMessages::Params& params) override {
        printer_.Sent(command, params);
    }
    void Answered(const nlohmann::json& result) override { printer_.Answered(result); }
    void Notified(const nlohmann::json& event) override {
        // Printed first, so that the road shows the event before anything the test does in answer
        // to it.
        printer_.Notified(event);
        // Empty when Play was called without a callback, and calling an empty std::function
        // throws.
        if (onEvent_) {
            onEvent_(event);
        }
    }
    void Unreadable(const nlohmann::json& frame) override { printer_.Unreadable(frame); }
    void Ended(const PageRecord& record) override { printer_.Ended(record); }

private:
    PageListener& printer_;
    std::function<void(const nlohmann::json&)> onEvent_;
};

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> EventNames(const PageRecord& record) {
    std::vector<std::string> names;
    for (const nlohmann::json& event : record.events) {
        const std::string name = event.value("event", "");
        if (name != PageMessages::kProgressEvent) {
            names.push_back(name);
        }
    }
    return names;
}

std::map<std::string, int> ProgressPeaks(const PageRecord& record) {
    std::map<std::string, int> peaks;
    for (const nlohmann::json& event : record.events) {
        if (event.value("event", "") == PageMessages::kProgressEvent) {
            // A status seen for the first time starts at 0, and the reference updates the map in
            // place: 50, 100 and then 30 leave 100. The percentage arrives as text, hence the
            // stoi.
            int& peak = peaks[event.value("pr_status", "")];
            peak = std::max(peak, std::stoi(event.value("pr_percent", "0")));
        }
    }
    return peaks;
}

// One and the same result must hold all the wanted members; members beyond those are ignored.
bool HasResult(const PageRecord& record, const nlohmann::json& wanted) {
    return std::any_of(record.results.begin(), record.results.end(),
                       [&wanted](const nlohmann::json& result) {
                           for (const auto& [key, value] : wanted.items()) {
                               // A missing key reads as null, which differs from the wanted text
                               // and so counts as no match.
                               if (result.value(key, nlohmann::json()) != value) {
                                   return false;
                               }
                           }
                           return true;
                       });
}

void RoadFixture::SetUp() {
    // A handler that died must show as a failed write.
    signal(SIGPIPE, SIG_IGN);
    std::string error;
    // Port 0 lets the system choose a free port. A fatal failure in SetUp keeps the test's body
    // from running.
    ASSERT_TRUE(portal_.Start("127.0.0.1", 0, error)) << error;
}

void RoadFixture::TearDown() {
    // The handler starts the host, so the test has no child process to wait for and watches the
    // host's lock file instead. Handlers made in the test's body are already gone here, which lets
    // the host reach its idle end.
    const std::string lock = (container_.Path() / SharedContainer::kHostLockFile).string();
    const auto giveUp = std::chrono::steady_clock::now() + kHostEndLimit;
    while (GroupContainer::InstanceLock::IsHeld(lock) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(GroupContainer::InstanceLock::IsHeld(lock)) << "the host still runs";
    // The check of the lock just above counts too, so a host that did not end also brings out the
    // logs.
    if (!HasFailure()) {
        return;
    }
    std::cerr << "--- the page's road\n" << road_.str() << "--- the library's log\n";
    // With an error code, a missing state folder gives an empty loop instead of an exception.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(home_.Root() + "/state", ignored)) {
        if (entry.is_regular_file()) {
            std::cerr << ReadFile(entry.path().string());
        }
    }
    if (cameras_) {
        std::cerr << "--- the camera's trace\n" << cameras_->Trace();
    }
}

void RoadFixture::Publish(const PortalSim::SiteOptions& options) {
    site_ = PortalSim::PublishSite(portal_, options);
    const std::filesystem::path config = home_.Root() + "/config";
    std::filesystem::create_directories(config);
    // The stream is a temporary that closes at the end of this statement, so the settings are
    // complete on disk before a handler can be started. Call Publish before Connect or Play for
    // that reason.
    std::ofstream(config / "com.quor.VexaDownloader.json")
        << nlohmann::json{{"SupportedDevicesInfoURL", site_.deviceListUrl},
                          {"MtpPollingIntervalTime", 5},
                          {"MtpPollingTimeoutTime", 5},
                          {"BrowserCheckInterval", 50},
                          {"IdleTerminateInterval", 1500},
                          {"LogFacilityLevel", 4},
                          {"EnabledLogToFile", true}};
}

PortalSim::SiteOptions RoadFixture::SmallSite() {
    PortalSim::SiteOptions options;
    // 524288 bytes down and 65536 up.
    options.blobSize = 512 * 1024;
    options.uploadSize = 64 * 1024;
    return options;
}

void RoadFixture::StartCameras(const std::vector<std::string>& arguments) {
    cameras_ = std::make_unique<CameraSimProcess>(KORVEX_CAMERA_SIM, scratch_ / "camera-trace.txt",
                                                  arguments);
    // CameraSimProcess forms this name by adding ".stderr" to the trace file's; the two must stay
    // in step. When the check fails, usbIp_ keeps its earlier address.
    ASSERT_NE(cameras_->Port(), 0) << ReadFile(scratch_ / "camera-trace.txt.stderr");
    usbIp_ = cameras_->UsbIpSetting();
}

PagePlan RoadFixture::Plan(const std::string& taskUrl) const {
    PagePlan plan;
    plan.taskUrl = taskUrl;
    plan.pollInterval = 20ms;
    plan.confirmationDelay = 20ms;
    plan.limit = kPlayLimit;
    return plan;
}

std::vector<std::pair<std::string, std::string>> RoadFixture::Environment() const {
    return {{"KORVEX_GROUP_CONTAINER", container_.Path().string()}, {"KORVEX_USBIP", usbIp_}};
}

std::unique_ptr<HandlerConnection> RoadFixture::Connect() const {
    return std::make_unique<HandlerConnection>(VEXA_DOWNLOADER_EX, Environment(),
                                               scratch_ / "handler-stderr.txt");
}

PageRecord RoadFixture::Play(const PagePlan& plan,
                             std::function<void(const nlohmann::json&)> onEvent) {
    // Lives only for this call, so the page has left by the time the record is returned.
    const std::unique_ptr<HandlerConnection> handler = Connect();
    RoadPrinter printer(road_, false);
    WatchingListener listener(printer, std::move(onEvent));
    return PlayPage(*handler, plan, listener);
}
