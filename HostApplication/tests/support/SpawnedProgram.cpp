/*
 * Starts a child process in the constructor and ends and reaps it in the destructor; a pid_ of -1
 * means that nothing was started and nothing gets signalled.
 */
#include "SpawnedProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These pointers refer to the caller's strings, which stay alive until posix_spawn
        // returns.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

SpawnedProgram::~SpawnedProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Blocks until the child has ended, and leaves no zombie behind.
        waitpid(pid_, nullptr, 0);
    }
}
