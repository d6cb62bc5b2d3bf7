/*
 * Runs a proxy auto-configuration script in a separate program and returns the text it prints.
 * Evaluate starts the child with Spawn, joined to this process by one socket that serves as the
 * child's standard input and output. Exchange then sends the script, marks its end by shutting
 * down the sending side, and collects the answer until end of file. EndedWell reaps the child and
 * decides whether the answer counts. The deadline is taken before the child starts, so its
 * start-up time counts too.
 */
#include "ProxyScriptEvaluator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

namespace {

// An answer is a short list of proxies; anything longer is not one.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// Owns one descriptor and closes it on Reset or at the end of its scope; -1 means none. It cannot
// be copied, since two owners would close the same number twice.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds for poll. A passed deadline gives 0 and not a negative number,
// which poll would take as no time limit at all.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Sends the script and reads the answer on the child's socket before the deadline. The
// answer is complete at end of file, which comes when the child has ended.
std::optional<std::string> Exchange(int fd, const std::string& script, Clock::time_point deadline) {
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
        return std::nullopt;
    }
    std::size_t sent = 0;
    bool sending = true;
    if (script.empty()) {
        shutdown(fd, SHUT_WR);
        sending = false;
    }
    std::string answer;
    while (true) {
        // POLLOUT is watched only while some of the script is left to send. A socket with nothing
        // to send is usually writable, so watching it longer would make the loop spin.
        pollfd watched{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        const int ready = poll(&watched, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        if (sending && (watched.revents & POLLOUT)) {
            const ssize_t n = send(fd, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return std::nullopt;
            }
            // send may take only a part: with 100 bytes to send and 60 taken, the next round goes
            // on at offset 60.
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent == script.size()) {
                shutdown(fd, SHUT_WR);
                sending = false;
            }
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) {
                // End of file before the whole script was sent means that the child stopped
                // reading early, so what it wrote is not used.
                return sending ? std::nullopt : std::optional<std::string>(answer);
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return std::nullopt;
            }
            answer.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            if (answer.size() > kMaxAnswerBytes) {
                return std::nullopt;
            }
        }
    }
}

// Returns the child's process number, or -1 when it could not be started. The first argument is
// both the program's path and its argv[0], so the list must not be empty.
pid_t Spawn(const std::vector<std::string>& arguments, int childFd) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, childFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The script gets nothing else of this process: no descriptor, no environment.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

bool EndedWell(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

ProxyScriptEvaluator::ProxyScriptEvaluator(std::string evaluatorPath, ProxyScriptLimits limits)
    : evaluatorPath_(std::move(evaluatorPath)), limits_(limits) {}

std::optional<std::string> ProxyScriptEvaluator::Evaluate(const std::string& script,
                                                          const std::string& url,
                                                          const std::string& host) const {
    const Clock::time_point deadline = Clock::now() + limits_.timeLimit;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return std::nullopt;
    }
    UniqueFd ours(sockets[0]);
    UniqueFd theirs(sockets[1]);
    const pid_t pid = Spawn({evaluatorPath_, url, host, std::to_string(limits_.cpuSeconds),
                             std::to_string(limits_.memoryBytes)},
                            theirs.Get());
    // This process must give up its copy of the child's end before reading, or end of file would
    // never come.
    theirs.Reset();
    if (pid < 0) {
        return std::nullopt;
    }
    std::optional<std::string> answer = Exchange(ours.Get(), script, deadline);
    // Without the kill, EndedWell could wait for a child that is still running. The child is not
    // reaped yet, so its number cannot have passed to another process.
    if (!answer) {
        kill(pid, SIGKILL);
    }
    const bool endedWell = EndedWell(pid);
    return endedWell ? answer : std::nullopt;
}

// A program at /opt/app/host gives /opt/app/VexaPacEvaluator.
std::string DefaultProxyScriptEvaluatorPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / "VexaPacEvaluator").string();
}
