/*
 * Starts a program with posix_spawn, keeps our ends of its pipes and collects its wait status
 * once. The constructor merges the environment, lists the descriptor changes for the child and
 * spawns it; a failure leaves the process id at -1, which the other methods check. WaitForExit and
 * Stop share the stored status, so that neither waits for or signals a process that has already
 * been collected.
 */
#include "SpawnedProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

std::vector<std::string>
MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const auto& change : changes) {
            const std::string prefix = change.first + "=";
            // The equals sign is part of the comparison, so a change to HOME does not drop
            // HOMEPAGE.
            replaced = replaced || std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0;
        }
        if (!replaced) {
            merged.emplace_back(*entry);
        }
    }
    for (const auto& change : changes) {
        merged.push_back(change.first + "=" + change.second);
    }
    return merged;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged; the
// closing null is the end mark that argv and envp need.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated descriptor
// that had reused the number.
void CloseEnd(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

void ClosePipe(int (&ends)[2]) {
    CloseEnd(ends[0]);
    CloseEnd(ends[1]);
}

} // namespace

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& arguments,
                               const SpawnOptions& options) {
    std::vector<char*> argv = Pointers(arguments);
    const std::vector<std::string> environment = MergedEnvironment(options.environment);
    std::vector<char*> envp = Pointers(environment);
    // Our ends close on exec, so that no other child of ours holds them open.
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if ((options.pipeInput && pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (options.pipeOutput && pipe2(outputPipe, O_CLOEXEC) != 0)) {
        // The input pipe may already exist when the output pipe fails. The process id is still -1,
        // so Started() reports false.
        ClosePipe(inputPipe);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput) {
        // The duplicate does not inherit close-on-exec, so the child keeps its standard input
        // while the original pipe descriptors vanish at exec.
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.pipeOutput) {
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!options.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        // Group 0 means a new group whose number is the child's own process id.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are its own now.
    CloseEnd(inputPipe[0]);
    // While we held this write end, reading the output would never reach its end, even after the
    // program had exited.
    CloseEnd(outputPipe[1]);
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    if (pid_ < 0) {
        CloseInput();
        CloseEnd(output_);
    }
}

SpawnedProgram::~SpawnedProgram() {
    // Input closes before the signal, and output only after the wait, so the program does not lose
    // its reader while it is ending.
    CloseInput();
    if (pid_ > 0 && !status_) {
        Stop();
    }
    CloseEnd(output_);
}

void SpawnedProgram::CloseInput() {
    CloseEnd(input_);
}

std::optional<int> SpawnedProgram::WaitForExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || status_) {
        return status_;
    }
    // A process descriptor becomes readable when the process ends, which lets poll wait with a
    // time limit, something waitpid lacks.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        poll(&ended, 1, static_cast<int>(limit.count()));
        close(handle);
    }
    int status = 0;
    // WNOHANG returns 0 while the program runs, leaving the status empty. Success reaps the
    // process, after which its id may be reused, hence the stored status.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
    }
    return status_;
}

void SpawnedProgram::Stop() {
    if (pid_ <= 0 || status_) {
        return;
    }
    // An ended child that has not been reaped keeps its id, so the signal cannot reach a different
    // process.
    kill(pid_, SIGTERM);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
        status_ = status;
    }
}
