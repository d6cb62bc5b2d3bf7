// Evaluates one proxy auto-configuration script and prints its answer for one URL. The
// script is downloaded code, so this runs as a process of its own under the limits that its
// caller names, applied before the script is read.
//
//   VexaPacEvaluator <url> <host> <cpu seconds> <memory bytes>   (script on standard input)
//
// Exit status 0 with the answer on standard output; anything else is a failure.

#include <pacparser.h>
#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum Failure {
    kUsage = 2,
    kLimits,
    kScript,
    kEvaluation,
    kOutput
};

bool ParseCount(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && value > 0;
}

bool Limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

int Silent(const char*, va_list) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long long cpuSeconds = 0;
    unsigned long long memoryBytes = 0;
    if (argc != 5 || !ParseCount(argv[3], cpuSeconds) || !ParseCount(argv[4], memoryBytes)) {
        return kUsage;
    }
    // Past the soft CPU limit the process gets SIGXCPU, past the hard one SIGKILL.
    if (!Limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1) ||
        !Limit(RLIMIT_AS, memoryBytes, memoryBytes) || !Limit(RLIMIT_FSIZE, 0, 0) ||
        !Limit(RLIMIT_CORE, 0, 0)) {
        return kLimits;
    }
    std::string script;
    char buffer[4096];
    std::size_t length = 0;
    while ((length = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        script.append(buffer, length);
    }
    // The engine reads the script as a C string of Latin-1 characters.
    if (std::ferror(stdin) || script.empty() || script.find('\0') != std::string::npos) {
        return kScript;
    }
    pacparser_set_error_printer(Silent);
    if (!pacparser_init() || !pacparser_parse_pac_string(script.c_str())) {
        return kEvaluation;
    }
    const char* answer = pacparser_find_proxy(argv[1], argv[2]);
    if (answer == nullptr) {
        return kEvaluation;
    }
    const bool written = std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0;
    pacparser_cleanup();
    return written ? 0 : kOutput;
}
