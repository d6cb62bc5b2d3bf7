/*
 * Runs a real tinyproxy or squid on a loopback port for as long as the object lives. The
 * constructor makes a folder for configuration, logs and output, then tries to start the program
 * and returns only once it answers as itself. Each try chooses a port, writes the configuration,
 * spawns the child and polls it. pid_ is above 0 while there is a child to signal and reap, and -1
 * otherwise; the destructor ends the child before it removes the folder.
 */
#include "ProxyProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "LoopbackPeer.h"

extern char** environ;

namespace {

// The port is free only when FreeLoopbackPort looks at it, so another program may take it before
// the proxy binds; each attempt picks a new one.
constexpr int kStartAttempts = 3;
constexpr std::chrono::seconds kStartPatience(20);
constexpr std::chrono::seconds kStopPatience(10);
constexpr std::chrono::milliseconds kPollInterval(20);

const char* programPath(ProxyProcess::Program program) {
    return program == ProxyProcess::Program::Tinyproxy ? "/usr/bin/tinyproxy" : "/usr/sbin/squid";
}

// Also compared with the Server header in answersAsItself, so the spelling must match what the
// program sends.
const char* programName(ProxyProcess::Program program) {
    return program == ProxyProcess::Program::Tinyproxy ? "tinyproxy" : "squid";
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Squid started as root runs as the "proxy" user, which must be able to write its folder.
void letSquidWrite(const std::string& folder) {
    // Without root there is no change of user, and the proxy runs as the owner of the folder.
    if (::geteuid() != 0) {
        return;
    }
    if (const passwd* user = ::getpwnam("proxy")) {
        if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            throw std::runtime_error("cannot hand " + folder + " to the proxy user");
        }
    }
}

// waitpid gives 0 while the child runs and its pid once it has ended, which also reaps it. The pid
// may then be reused, so callers set pid_ to -1 after a true result.
bool exited(pid_t pid) {
    int status;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

ProxyProcess::ProxyProcess(Program program, const std::vector<unsigned short>& tunnelPorts)
    : program_(program), pid_(-1), port_(0) {
    if (::access(programPath(program), X_OK) != 0) {
        throw std::runtime_error(std::string(programPath(program)) +
                                 " is missing: scripts/setup installs it");
    }
    // Not under TMPDIR: a test's private temporary folder would hide this one from squid,
    // which drops to its own user.
    std::string folder = "/tmp/tcp-proxy-XXXXXX";
    if (::mkdtemp(&folder[0]) == nullptr) {
        throw std::runtime_error("cannot make a folder for the proxy");
    }
    folder_ = folder;
    std::string why;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (tryStart(tunnelPorts, why)) {
            return;
        }
    }
    // The destructor does not run for an object whose constructor throws, so the folder has to go
    // here.
    std::filesystem::remove_all(folder_);
    throw std::runtime_error(std::string(programName(program)) + " did not start: " + why);
}

ProxyProcess::~ProxyProcess() {
    stop();
    // With an error code, remove_all reports a failure without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool ProxyProcess::tryStart(const std::vector<unsigned short>& tunnelPorts, std::string& why) {
    port_ = FreeLoopbackPort();
    writeConfiguration(tunnelPorts);
    if (program_ == Program::Squid) {
        letSquidWrite(folder_);
    }
    const std::string configuration = folder_ + "/proxy.conf";
    const std::string output = folder_ + "/output.txt";
    // -d for tinyproxy and -N for squid keep the program in the foreground, so pid_ is the proxy
    // itself and not a launcher that exits at once.
    std::vector<std::string> arguments = {programPath(program_), "-c", configuration, "-d"};
    if (program_ == Program::Squid) {
        arguments = {programPath(program_), "-N", "-f", configuration};
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Actions run in order: the output file is already open as 1 here, so errors land in the same
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and may leave pid_ undefined, hence the reset.
    if (spawned != 0) {
        pid_ = -1;
        why = "cannot run " + arguments[0];
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (exited(pid_)) {
            pid_ = -1;
            why = "it ended at once; its output: " + fileText(output);
            return false;
        }
        if (answersAsItself()) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Ended before the output is read, so the text is complete and no child is left for the next
    // attempt.
    stop();
    why = "it did not answer in time; its output: " + fileText(output);
    return false;
}

void ProxyProcess::writeConfiguration(const std::vector<unsigned short>& tunnelPorts) const {
    std::ofstream file(folder_ + "/proxy.conf");
    const std::string port = std::to_string(port_);
    if (program_ == Program::Tinyproxy) {
        file << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n"
             << "LogFile \"" << folder_ << "/tinyproxy.log\"\nLogLevel Info\n"
             << "PidFile \"" << folder_ << "/tinyproxy.pid\"\n"
             << "Allow 127.0.0.1\nDisableViaHeader Yes\n";
        for (const unsigned short tunnelPort : tunnelPorts) {
            file << "ConnectPort " << tunnelPort << "\n";
        }
        return;
    }
    // No disk cache, no helpers, and a name server on loopback: nothing leaves the machine.
    file << "http_port 127.0.0.1:" << port << "\n"
         << "pid_filename " << folder_ << "/squid.pid\n"
         << "cache_log " << folder_ << "/cache.log\n"
         << "access_log stdio:" << folder_ << "/access.log\n"
         << "coredump_dir " << folder_ << "\n"
         << "cache_store_log none\ncache deny all\nshutdown_lifetime 0 seconds\n"
         << "visible_hostname localhost\ndns_nameservers 127.0.0.1\n"
         << "pinger_enable off\nnetdb_filename none\n"
         << "acl tunnel_ports port";
    // All ports go on the one acl line: 8443 and 9000 give "acl tunnel_ports port 8443 9000".
    for (const unsigned short tunnelPort : tunnelPorts) {
        file << " " << tunnelPort;
    }
    // Squid takes the first http_access rule that matches, so the CONNECT denial must precede the
    // allow for localhost, which would otherwise open every port to tunnels.
    file << "\nacl CONNECT method CONNECT\n"
         << "http_access deny CONNECT !tunnel_ports\n"
         << "http_access allow localhost\nhttp_access deny all\n";
}

// A tunnel to port 1 is refused by the proxy's own rules, with its name in the answer; any
// other program that holds the port does not answer so.
bool ProxyProcess::answersAsItself() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    LoopbackSocket probe(fd);
    std::string reply;
    return probe.Write("CONNECT 127.0.0.1:1 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n") &&
           probe.ReadUntil("\r\n\r\n", reply) &&
           reply.find(std::string("Server: ") + programName(program_)) != std::string::npos;
}

void ProxyProcess::stop() {
    // kill with 0 or -1 would signal a whole process group or every process it may reach.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (exited(pid_)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends and reaps the child.
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}
