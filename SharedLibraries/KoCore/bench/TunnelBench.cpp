// The tunnel's throughput, cost and memory: the real controller with the real camera request
// controller, the simulated camera in its own process (korvex-camera-sim) and a loopback HTTP
// server in another, so that the CPU time and memory measured here are the product's alone.
// The same bytes also go through socat for comparison, its CPU time counted from the
// connection on, without the program's own start. Prints one table.
//
// usage: TunnelBench [--quick]   (--quick: smaller transfers, for a first look)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CameraBrowser.h"
#include "IKoCoreController.h"
#include "IKoCoreControllerCallback.h"
#include "SimTask.h"
#include "SimulatedCamera.h"
#include "TempFolder.h"
#include "TunnelHttpServer.h"
#include "UsbByteOrder.h"
#include "UsbIpBackend.h"
#include "UsbIpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMB = 1e6;
constexpr std::uint64_t kMiB = 1024 * 1024;

// USB 2.0 as the camera's link: 35 MB/s and 0.3 ms per transaction.
constexpr std::uint64_t kUsb2BytesPerSecond = 35000000;
constexpr unsigned kUsb2DelayUs = 300;
// The product's polling interval after a poll that delivered a message.
constexpr std::chrono::milliseconds kPollingInterval{100};
// The largest message the camera thread sends, and the camera's tunnel pieces.
constexpr std::size_t kMessageBytes = 512 * 1024;

// The messages of up to kMessageBytes that carry `bytes`.
std::size_t DataMessages(std::uint64_t bytes) {
    return static_cast<std::size_t>((bytes + kMessageBytes - 1) / kMessageBytes);
}

double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's peak resident memory since the last reset, in MB.
double PeakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) * 1024 / kMB;
        }
    }
    return 0;
}

// A running process's CPU time so far, from the scheduler's count for its main thread.
double ProcessRunSeconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// In a child just forked: it gets SIGTERM when the bench ends, even when the bench is
// killed, so that no camera, server or socat is left behind.
void EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        ::_exit(1);
    }
}

// A child process, ended with SIGTERM.
class Child {
public:
    Child(const std::vector<std::string>& arguments, bool readOutput) {
        int out[2] = {-1, -1};
        if (readOutput && ::pipe2(out, O_CLOEXEC) != 0) {
            out[0] = out[1] = -1;
        }
        std::vector<std::string> copy = arguments;
        std::vector<char*> argv;
        for (std::string& argument : copy) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            EndWithParent(parent);
            if (out[1] >= 0) {
                ::dup2(out[1], STDOUT_FILENO);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (out[1] >= 0) {
            ::close(out[1]);
            output_ = ::fdopen(out[0], "r");
        }
    }
    ~Child() { Stop(); }

    pid_t Pid() const { return pid_; }

    std::string Line() {
        char line[256];
        return output_ != nullptr && std::fgets(line, sizeof line, output_) ? line : "";
    }
    // Waits for the end (after SIGTERM when asked).
    void Stop(bool terminate = true) {
        if (pid_ <= 0) {
            return;
        }
        if (terminate) {
            ::kill(pid_, SIGTERM);
        }
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (output_ != nullptr) {
            std::fclose(output_);
            output_ = nullptr;
        }
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// The camera's internet in a process of its own: forked before any thread starts.
class InternetProcess {
public:
    explicit InternetProcess(const std::vector<std::pair<std::string, std::uint64_t>>& bodies) {
        int ready[2];
        int stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) {
            std::exit(1);
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            EndWithParent(parent);
            ::close(ready[0]);
            ::close(stop[1]);
            {
                Simulator::TunnelHttpServer server;
                for (const auto& body : bodies) {
                    Simulator::TunnelHttpRoute route;
                    route.bodySize = body.second;
                    server.Route(body.first, route);
                }
                server.Route("/up", Simulator::TunnelHttpRoute());
                const std::uint16_t port = server.Port();
                (void)!::write(ready[1], &port, sizeof port);
                char byte = 0;
                (void)!::read(stop[0], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        (void)!::read(ready[0], &port_, sizeof port_);
        ::close(ready[0]);
    }
    ~InternetProcess() {
        ::close(stop_);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint16_t Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    std::uint16_t port_ = 0;
};

// The controller's owner: hands out the task and the device list, connects directly, and
// keeps the time of every report.
class BenchHost : public IKoCoreControllerCallback {
public:
    static constexpr char kDeviceList[] =
        R"({"idset":[{"hostmode":"mtpapptransfer","vid":"0x3A10","pid":["0x0103"]}]})";

    void SetTask(const std::string& task) {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        progress_.clear();
        ended_ = false;
        outcome_.clear();
    }
    // Waits for the end of the sequence; its outcome ("complete" or the error).
    std::string WaitForEnd(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, limit, [this] { return ended_; });
        return ended_ ? outcome_ : "timed out";
    }
    struct Report {
        int status = 0;
        int percent = 0;
        Clock::time_point time;
        std::chrono::system_clock::time_point wallTime; // to compare with the camera's trace
        double cpuSeconds = 0;                          // this process's CPU time by then
    };
    // The progress report with this status and percent (all zero when none came).
    Report Progress(int status, int percent) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& report : progress_) {
            if (report.status == status && report.percent == percent) {
                return report;
            }
        }
        return Report();
    }

    void OnCoreNotifyStatus(CoreStatus status) override {
        End(status == CoreStatus::CompleteDownload
                ? "complete"
                : "status " + std::to_string(static_cast<int>(status)));
    }
    void OnCoreNotifyError(CoreError error, int code) override {
        End("error " + std::to_string(static_cast<int>(error)) + " " + std::to_string(code));
    }
    void OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) override {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.push_back({progress.status, progress.percent, Clock::now(),
                             std::chrono::system_clock::now(), OwnCpuSeconds()});
    }
    void ResolveHttpProxy(const std::string&, unsigned int, std::string&, unsigned int&) override {}
    bool GetHttpData(const std::string& url,
                     XpSharedPtr<std::vector<unsigned char>>& data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string& text = url.find("task") != std::string::npos ? task_ : kDeviceList;
        data->assign(text.begin(), text.end());
        return true;
    }

private:
    void End(const std::string& outcome) {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        outcome_ = outcome;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string task_;
    std::vector<Report> progress_;
    bool ended_ = false;
    std::string outcome_;
};

// Counts of the camera trace's lines written since `from` (its byte offset).
struct TraceCounts {
    std::size_t messages = 0;         // IDCP messages either way
    std::size_t transactions = 0;     // PTP commands
    std::size_t sentInWindow = 0;     // messages the camera handed over within the window
    std::size_t receivedInWindow = 0; // messages the host sent it within the window
    // The host's SendData messages within the window: the first's and the last's time, and
    // the bytes of all but the last.
    std::chrono::system_clock::time_point firstData;
    std::chrono::system_clock::time_point lastData;
    std::uint64_t dataBeforeLast = 0;
};

// The time stamp that starts every trace line ("2026-01-02T03:04:05.123456Z ...").
std::chrono::system_clock::time_point TraceTime(const std::string& line) {
    std::tm utc{};
    if (line.size() < 27 || ::strptime(line.c_str(), "%Y-%m-%dT%H:%M:%S", &utc) == nullptr) {
        return {};
    }
    const auto micros = std::strtoll(line.c_str() + 20, nullptr, 10);
    return std::chrono::system_clock::from_time_t(::timegm(&utc)) +
           std::chrono::microseconds(micros);
}

TraceCounts CountTrace(const std::string& path, std::streamoff from,
                       std::chrono::system_clock::time_point windowStart,
                       std::chrono::system_clock::time_point windowEnd) {
    std::ifstream trace(path);
    trace.seekg(from);
    TraceCounts counts;
    std::uint64_t lastDataLength = 0;
    std::string line;
    while (std::getline(trace, line)) {
        const bool toHost = line.find(" idcp-to-host ") != std::string::npos;
        const bool fromHost = line.find(" idcp-from-host ") != std::string::npos;
        if (toHost || fromHost) {
            ++counts.messages;
        } else if (line.find(" ptp-command ") != std::string::npos) {
            ++counts.transactions;
        }
        if (toHost || fromHost) {
            const auto time = TraceTime(line);
            const std::size_t inWindow = time >= windowStart && time <= windowEnd ? 1 : 0;
            (toHost ? counts.sentInWindow : counts.receivedInWindow) += inWindow;
        }
        const std::size_t length = line.find(" length=");
        if (line.find(" idcp-host-command ") != std::string::npos &&
            line.find(" SendData ") != std::string::npos && length != std::string::npos) {
            const auto time = TraceTime(line);
            if (time >= windowStart && time <= windowEnd) {
                if (counts.firstData == std::chrono::system_clock::time_point()) {
                    counts.firstData = time;
                } else {
                    counts.dataBeforeLast += lastDataLength;
                }
                counts.lastData = time;
                lastDataLength = std::strtoull(line.c_str() + length + 8, nullptr, 10);
            }
        }
    }
    return counts;
}

std::streamoff FileSize(const std::string& path) {
    std::ifstream file(path, std::ios::ate);
    return file ? static_cast<std::streamoff>(file.tellg()) : 0;
}

struct Row {
    std::string scenario;
    std::string link;
    double megabytesPerSecond = 0;
    double boundMegabytesPerSecond = 0;
    // From the first to the last data message the host sent, without the start (the task's
    // first messages come one polling interval apart) and the end.
    double steadyMegabytesPerSecond = 0;
    double messagesPerSecond = 0;
    double transactionsPerMessage = 0;
    double cpuMsPerMegabyte = 0;
    double peakMemoryMB = 0;
    std::size_t cameraMessages = 0; // handed over by the camera between the progress reports
    std::size_t hostMessages = 0;   // sent to the camera between them
    std::string note;
};

void Print(const std::vector<Row>& rows) {
    std::printf("| %-34s | %-9s | %8s | %8s | %9s | %8s | %9s | %8s | %s\n", "scenario", "link",
                "MB/s", "bound", "IDCP/s", "PTP/msg", "CPU ms/MB", "peak MB", "note");
    std::printf("|%s|\n", std::string(130, '-').c_str());
    for (const Row& row : rows) {
        std::printf("| %-34s | %-9s | %8.2f | %8.2f | %9.1f | %8.2f | %9.2f | %8.1f | %s\n",
                    row.scenario.c_str(), row.link.c_str(), row.megabytesPerSecond,
                    row.boundMegabytesPerSecond, row.messagesPerSecond, row.transactionsPerMessage,
                    row.cpuMsPerMegabyte, row.peakMemoryMB, row.note.c_str());
    }
}

std::string Digest(std::uint64_t size) {
    return Simulator::TunnelHttpServer::BodyDigest(size);
}

// One sequence with the task; the table row of its transfer with `status` (0 towards the
// camera, 2 from it, 1 a pause with no traffic) of `bytes`. Speed and CPU time are those
// between the transfer's progress reports 0 and 100.
Row RunSequence(BenchHost& host, IKoCoreController& core, const std::string& trace,
                const std::string& task, int status, std::uint64_t bytes) {
    host.SetTask(task);
    ResetPeakMemory();
    const std::streamoff from = FileSize(trace);
    const Clock::time_point start = Clock::now();
    core.RequestDownload("https://portal.example/task?bench");
    Row row;
    row.note = host.WaitForEnd(std::chrono::seconds(900));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const BenchHost::Report first = host.Progress(status, 0);
    const BenchHost::Report last = host.Progress(status, 100);
    const double window = std::chrono::duration<double>(last.time - first.time).count();
    const double cpu = last.cpuSeconds - first.cpuSeconds;
    // The camera hands a message over a little before the host reports it.
    const TraceCounts counts =
        CountTrace(trace, from, first.wallTime - std::chrono::milliseconds(50), last.wallTime);
    row.megabytesPerSecond = window > 0 ? bytes / kMB / window : 0;
    row.messagesPerSecond = counts.messages / wall;
    row.transactionsPerMessage =
        counts.messages != 0 ? static_cast<double>(counts.transactions) / counts.messages : 0;
    row.cpuMsPerMegabyte = window <= 0  ? 0
                           : bytes != 0 ? cpu * 1000 / (bytes / kMB)
                                        : cpu * 100 / window;
    row.peakMemoryMB = PeakMemoryMB();
    const double steady = std::chrono::duration<double>(counts.lastData - counts.firstData).count();
    row.steadyMegabytesPerSecond = steady > 0 ? counts.dataBeforeLast / kMB / steady : 0;
    row.cameraMessages = counts.sentInWindow;
    row.hostMessages = counts.receivedInWindow;
    return row;
}

void NoteSteadySpeed(Row& row) {
    char text[96];
    std::snprintf(text, sizeof text, ", %.2f MB/s from the first to the last data message",
                  row.steadyMegabytesPerSecond);
    row.note += text;
}

// The same bytes through socat: a GET of `path` (towards the client) or a POST of `bytes`.
Row ThroughSocat(std::uint16_t serverPort, const std::string& path, std::uint64_t bytes,
                 bool upload) {
    const std::uint16_t port = FreePort();
    Child socat({"socat", "-b", "524288",
                 "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                 "TCP:127.0.0.1:" + std::to_string(serverPort)},
                false);
    Row row;
    row.link = "loopback";
    int fd = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) {
        row.note = "socat did not listen";
        return row;
    }
    const double cpuStart = ProcessRunSeconds(socat.Pid());
    const Clock::time_point start = Clock::now();
    const std::string head =
        upload ? "POST /up HTTP/1.1\r\nHost: bench\r\nContent-Length: " + std::to_string(bytes) +
                     "\r\nConnection: close\r\n\r\n"
               : "GET " + path +
                     " HTTP/1.1\r\nHost: bench\r\n"
                     "Connection: close\r\n\r\n";
    (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::vector<unsigned char> buffer(512 * 1024);
    for (std::uint64_t sent = 0; upload && sent < bytes;) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes - sent));
        for (std::size_t i = 0; i < length; ++i) {
            buffer[i] = Simulator::UploadPatternByte(sent + i);
        }
        const ssize_t written = ::send(fd, buffer.data(), length, MSG_NOSIGNAL);
        if (written <= 0) {
            break;
        }
        sent += static_cast<std::uint64_t>(written);
    }
    std::uint64_t received = 0;
    for (ssize_t got; (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
        received += static_cast<std::uint64_t>(got);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessRunSeconds(socat.Pid()) - cpuStart;
    ::close(fd);
    socat.Stop(false);
    row.megabytesPerSecond = bytes / kMB / wall;
    row.cpuMsPerMegabyte = cpu * 1000 / (bytes / kMB);
    row.note = upload ? "" : std::to_string(received) + " bytes";
    return row;
}

// socat's short runs vary much from one to the next: the one with the median CPU time of
// three.
Row MedianSocat(std::uint16_t serverPort, const std::string& path, std::uint64_t bytes,
                bool upload) {
    std::vector<Row> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(ThroughSocat(serverPort, path, bytes, upload));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Row& a, const Row& b) { return a.cpuMsPerMegabyte < b.cpuMsPerMegabyte; });
    runs[1].note += (runs[1].note.empty() ? "" : ", ") + std::string("median of 3 runs");
    return runs[1];
}

// The simulated camera as its own process on one fixed loopback port, so that the camera
// browser keeps its one bus while the link model changes between runs.
class CameraProcess {
public:
    CameraProcess(std::uint16_t port, const std::string& trace, bool usb2) {
        std::vector<std::string> arguments = {KORVEX_CAMERA_SIM,
                                              "--listen",
                                              "127.0.0.1:" + std::to_string(port),
                                              "--camera",
                                              "BENCH0001,mode=application",
                                              "--trace",
                                              trace};
        if (usb2) {
            arguments.insert(arguments.end(), {"--link-speed", std::to_string(kUsb2BytesPerSecond),
                                               "--delay-us", std::to_string(kUsb2DelayUs)});
        }
        child_ = std::make_unique<Child>(arguments, true);
        listening_ = child_->Line().rfind("listening on", 0) == 0;
    }
    bool Listening() const { return listening_; }

private:
    std::unique_ptr<Child> child_;
    bool listening_ = false;
};

// The camera on a bare USB handle, for the link's own cost without the product: PTP
// transactions on the calling thread alone.
class BareCamera {
public:
    explicit BareCamera(Usb::UsbBackend& bus) {
        const Clock::time_point openBy = Clock::now() + std::chrono::seconds(5);
        while (!handle_ && Clock::now() < openBy) {
            std::vector<Usb::UsbDeviceInfo> devices;
            if (bus.ListDevices(devices) != Usb::UsbResult::Success || devices.empty() ||
                bus.Open(devices[0].id, handle_) != Usb::UsbResult::Success) {
                handle_.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (handle_) {
            Transact(0x1002, 1); // OpenSession
        }
    }
    ~BareCamera() {
        if (handle_) {
            Transact(0x1003, 0); // CloseSession
        }
    }
    bool IsOpen() const { return handle_ != nullptr; }

    // The command, the data phase when there is one (`data` towards the camera, or into `in`
    // from it, which must hold the whole container), then the response; true when the camera
    // answered, whatever its code.
    bool Transact(std::uint16_t operation, std::uint32_t parameter,
                  const std::vector<std::uint8_t>& data = {},
                  std::vector<std::uint8_t>* in = nullptr) {
        std::uint8_t command[16];
        Usb::PutLe32(&command[0], sizeof command);
        Usb::PutLe16(&command[4], 1);
        Usb::PutLe16(&command[6], operation);
        Usb::PutLe32(&command[8], transactionId_);
        Usb::PutLe32(&command[12], parameter);
        std::size_t actual = 0;
        bool sent =
            handle_->Bulk(0x01, command, sizeof command, actual, 1000) == Usb::UsbResult::Success;
        if (sent && !data.empty()) {
            std::uint8_t header[12];
            Usb::PutLe32(&header[0], static_cast<std::uint32_t>(sizeof header + data.size()));
            Usb::PutLe16(&header[4], 2);
            Usb::PutLe16(&header[6], operation);
            Usb::PutLe32(&header[8], transactionId_);
            const Usb::BytesView pieces[] = {{header, sizeof header}, {data.data(), data.size()}};
            sent = handle_->BulkOut(0x01, pieces, 2, actual, 5000) == Usb::UsbResult::Success;
        }
        ++transactionId_;
        if (sent && in != nullptr) {
            sent = handle_->Bulk(0x81, in->data(), in->size(), actual, 5000) ==
                       Usb::UsbResult::Success &&
                   actual >= 12;
            if (sent && Usb::GetLe16(&(*in)[4]) == 3) {
                return true; // no data phase: this was the response
            }
        }
        std::uint8_t response[512];
        return sent &&
               handle_->Bulk(0x81, response, sizeof response, actual, 1000) ==
                   Usb::UsbResult::Success &&
               actual >= 12;
    }

private:
    std::unique_ptr<Usb::UsbDeviceHandle> handle_;
    std::uint32_t transactionId_ = 0;
};

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// What the link and the camera thread's cadence cost by themselves, on one thread without
// the product.
struct BareTraffic {
    enum class Kind {
        Polls,
        Sends,
        Fetches
    } kind = Kind::Polls;
    std::uint64_t bytes = 0;                // Sends and Fetches: in messages of 512 KiB
    std::size_t smallMessages = 0;          // Fetches: messages without data, among the others
    std::chrono::milliseconds pause{10};    // after each message, or between polls
    std::chrono::milliseconds length{3000}; // Polls: for how long
};

// Polls: a poll every 10 ms as for an idle camera (CPU in % of one core). Sends: messages go
// as the camera thread sends them (the ObjectInfo, the object, the pause and the poll that
// follows it); the camera refuses these objects after taking in their bytes, so that no
// message reaches its task. Fetches: the camera's messages come as the camera thread fetches
// them (the poll with its ObjectInfo, the message, then the polling interval); `camera`
// queues them, the small ones spread evenly among those with data.
Row BareLink(Usb::UsbBackend& bus, const std::string& link, const BareTraffic& traffic,
             Simulator::SimulatedCamera* camera = nullptr) {
    using Kind = BareTraffic::Kind;
    Row row;
    const std::string pause = std::to_string(traffic.pause.count()) + " ms";
    const std::string size = std::to_string(traffic.bytes / kMiB) + " MiB";
    row.scenario = traffic.kind == Kind::Polls   ? "bare polls every " + pause + ", CPU %"
                   : traffic.kind == Kind::Sends ? "bare sends, " + size
                                                 : "bare fetches every " + pause + ", " + size;
    row.link = link;
    BareCamera bare(bus);
    if (!bare.IsOpen()) {
        row.note = "the camera did not open";
        return row;
    }
    const std::vector<std::uint8_t> objectInfo(60, 0); // no vendor format: refused
    const std::vector<std::uint8_t> object(kMessageBytes, 0x5A);
    std::vector<std::uint8_t> in(kMessageBytes + 512);
    std::vector<Usb::Bytes> messages;
    if (traffic.kind == Kind::Fetches) {
        const std::size_t all = DataMessages(traffic.bytes) + traffic.smallMessages;
        for (std::size_t i = 0; i < all; ++i) {
            const bool small =
                (i + 1) * traffic.smallMessages / all != i * traffic.smallMessages / all;
            messages.push_back(small ? Usb::Bytes(64, 0x5A) : object);
        }
    }
    const double cpuStart = ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    std::size_t transactions = 0;
    std::size_t count = 0; // messages moved
    std::uint64_t moved = 0;
    bool answered = true;
    while (answered && (traffic.kind == Kind::Polls   ? Clock::now() - start < traffic.length
                        : traffic.kind == Kind::Sends ? moved < traffic.bytes
                                                      : count < messages.size())) {
        if (traffic.kind == Kind::Sends) {
            answered = bare.Transact(0x948C, 0, objectInfo) && bare.Transact(0x948D, 0, object);
            transactions += 2;
            moved += kMessageBytes;
            ++count;
        } else if (traffic.kind == Kind::Fetches) {
            moved += messages[count].size() == kMessageBytes ? kMessageBytes : 0;
            camera->QueueMessage(std::move(messages[count++]));
            answered = bare.Transact(0x9488, 0, {}, &in) && bare.Transact(0x9489, 0, {}, &in);
            transactions += 2;
        }
        std::this_thread::sleep_for(traffic.pause);
        if (traffic.kind != Kind::Fetches) {
            answered = answered && bare.Transact(0x9488, 0);
            ++transactions;
        }
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    row.megabytesPerSecond = moved / kMB / wall;
    row.cpuMsPerMegabyte = moved == 0 ? cpu * 100 / wall : cpu * 1000 / (moved / kMB);
    row.transactionsPerMessage = count == 0 ? 0 : static_cast<double>(transactions) / count;
    row.note = std::to_string(transactions) + " transactions" +
               (traffic.smallMessages == 0
                    ? ""
                    : ", " + std::to_string(traffic.smallMessages) + " of the messages small") +
               (answered ? "" : ", a transaction failed");
    return row;
}

// The link alone towards the host: a camera of its own in this process, on a USB/IP server
// of its own, since the simulated camera's process does not take messages from outside.
Row BareFetches(std::uint64_t bytes, std::size_t smallMessages,
                std::chrono::milliseconds interval) {
    // Takes the host's messages without answering: the camera's messages are the bench's.
    class SilentPeer : public Simulator::IdcpPeer {
    public:
        void OnHostMessage(const Usb::Bytes&, Simulator::IdcpCameraOutbox&) override {}
    };
    Simulator::CameraConfig config;
    config.mode = Simulator::CameraMode::Application;
    const auto camera =
        Simulator::SimulatedCamera::Create(config, nullptr, std::make_shared<SilentPeer>());
    Simulator::UsbIpServer server;
    std::string error;
    if (!server.Start("127.0.0.1", 0, error)) {
        Row row;
        row.note = "no USB/IP server: " + error;
        return row;
    }
    camera->PlugInto(server);
    Usb::UsbIpBackend bus(std::vector<Usb::UsbIpServer>{{"127.0.0.1", server.Port()}});
    BareTraffic traffic;
    traffic.kind = BareTraffic::Kind::Fetches;
    traffic.bytes = bytes;
    traffic.smallMessages = smallMessages;
    traffic.pause = interval;
    Row row = BareLink(bus, "zero", traffic, camera.get());
    camera->Unplug();
    server.Stop();
    return row;
}

// The design's bound towards the camera: each message of up to 512 KiB crosses the link in
// two transactions, then the camera thread pauses 10 ms.
double TowardsCameraBound(bool usb2) {
    const double message = kMessageBytes;
    const double link = usb2 ? message / kUsb2BytesPerSecond + 2 * kUsb2DelayUs / 1e6 : 0;
    return message / kMB / (link + 0.010);
}

// The polling bound from the camera: one message per polling interval while the camera has
// data, and the camera's own progress messages between its 512 KiB pieces take their turns
// too, except where a message from the host cut the interval short (the next poll follows a
// send after the time-out); the link's time for the bytes and the two transactions of each
// fetch come on top.
double FromCameraBound(bool usb2, std::chrono::milliseconds interval, const Row& row,
                       std::uint64_t bytes) {
    if (row.cameraMessages < 2 + row.hostMessages) {
        return 0;
    }
    const double turns = static_cast<double>(row.cameraMessages - 1 - row.hostMessages);
    const double link =
        usb2 ? static_cast<double>(bytes) / kUsb2BytesPerSecond + turns * 2 * kUsb2DelayUs / 1e6
             : 0;
    return bytes / kMB / (turns * std::chrono::duration<double>(interval).count() + link);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::uint64_t down = (quick ? 16 : 64) * kMiB;
    const std::uint64_t up = (quick ? 2 : 8) * kMiB;
    const std::uint64_t pushed = (quick ? 64 : 1024) * kMiB;
    // Forked before any thread of this process starts.
    InternetProcess internet({{"/down", down}, {"/pushed", pushed}});
    const std::string net = "127.0.0.1 " + std::to_string(internet.Port());
    const std::string fetchDown = "korvex-sim-task 1\nfetch " + net + " /down " +
                                  std::to_string(down) + " " + Digest(down) + "\n";
    const std::string sendUp =
        "korvex-sim-task 1\nupload " + net + " /up " + std::to_string(up) + "\n";
    const std::string fetchPushed = "korvex-sim-task 1\nfetch " + net + " /pushed " +
                                    std::to_string(pushed) + " " + Digest(pushed) + "\n";
    const std::string idle =
        "korvex-sim-task 1\nprogress processing 0\nwait 3000\nprogress processing 100\n";

    // The product's settings are its defaults; only the log stays off.
    const TempFolder folder;
    const std::string home = folder.Path().string();
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("XDG_STATE_HOME", home.c_str(), 1);
    std::ofstream(home + "/com.quor.VexaDownloader.json")
        << (std::getenv("TUNNELBENCH_LOG")
                ? R"({"EnabledLogToFile": false, "EnabledLogToConsole": true, "LogFacilityLevel": 4})"
                : R"({"EnabledLogToFile": false, "EnabledLogToConsole": false})");
    const std::string trace = home + "/camera.trace";
    const std::uint16_t cameraPort = FreePort();
    Usb::UsbIpBackend bus(std::vector<Usb::UsbIpServer>{{"127.0.0.1", cameraPort}});
    // The product's own listing interval: the bus is listed while a task runs, too.
    const ImageCapture::BrowserOptions options;

    std::vector<Row> rows;
    BenchHost host;
    IKoCoreController* core = IKoCoreController::CreateInstance(&host);
    for (const bool usb2 : {false, true}) {
        CameraProcess camera(cameraPort, trace, usb2);
        if (!camera.Listening()) {
            std::fprintf(stderr, "TunnelBench: the simulated camera did not start\n");
            return 1;
        }
        // A browser of its own for each camera: its first look finds the camera there.
        CameraBrowserWrapper::Replace(std::make_shared<CameraBrowser>(bus, options));
        const std::string link = usb2 ? "USB 2.0" : "zero";
        rows.push_back(RunSequence(host, *core, trace, fetchDown, 0, down));
        rows.back().scenario = "towards the camera " + std::to_string(down / kMiB) + " MiB";
        rows.back().link = link;
        rows.back().boundMegabytesPerSecond = TowardsCameraBound(usb2);
        NoteSteadySpeed(rows.back());
        rows.push_back(RunSequence(host, *core, trace, sendUp, 2, up));
        rows.back().scenario = "from the camera " + std::to_string(up / kMiB) + " MiB";
        rows.back().link = link;
        rows.back().boundMegabytesPerSecond =
            FromCameraBound(usb2, kPollingInterval, rows.back(), up);
        rows.back().note += ", " + std::to_string(rows.back().cameraMessages) + " camera and " +
                            std::to_string(rows.back().hostMessages) + " host messages";
        // The camera's messages in that row without data: its progress and the like.
        const std::size_t dataMessages = DataMessages(up);
        const std::size_t smallMessages = rows.back().cameraMessages > dataMessages
                                              ? rows.back().cameraMessages - dataMessages
                                              : 0;
        if (usb2) {
            rows.push_back(RunSequence(host, *core, trace, fetchPushed, 0, pushed));
            rows.back().scenario = "fast server, " + std::to_string(pushed / kMiB) + " MiB";
            rows.back().link = link;
            rows.back().boundMegabytesPerSecond = TowardsCameraBound(usb2);
            NoteSteadySpeed(rows.back());
        } else {
            rows.push_back(RunSequence(host, *core, trace, idle, 1, 0));
            rows.back().scenario = "idle task, CPU % of one core";
            rows.back().link = link;
            rows.push_back(BareLink(bus, link, BareTraffic()));
            rows.push_back(BareFetches(up, smallMessages, kPollingInterval));
        }
        BareTraffic sends;
        sends.kind = BareTraffic::Kind::Sends;
        sends.bytes = down;
        rows.push_back(BareLink(bus, link, sends));
        CameraBrowserWrapper::Replace(nullptr);
    }
    IKoCoreController::DeleteInstance(core);

    rows.push_back(MedianSocat(internet.Port(), "/down", down, false));
    rows.back().scenario = "socat, " + std::to_string(down / kMiB) + " MiB towards the client";
    rows.push_back(MedianSocat(internet.Port(), "/up", up, true));
    rows.back().scenario = "socat, " + std::to_string(up / kMiB) + " MiB from the client";
    Print(rows);
    return 0;
}
