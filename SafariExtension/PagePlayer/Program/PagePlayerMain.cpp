// korvex-page-player: plays the portal's page against the extension's message handler, as a
// browser would run it, and prints the road: each message, each answer, a progress bar and
// a closing line. The exit status says whether the download completed.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

#include "HandlerConnection.h"
#include "PagePlayer.h"
#include "ProgramOptions.h"
#include "RoadPrinter.h"

namespace {

// The defaults quoted here are only text. The values in force are PagePlan's initial ones and the
// handler path set in main, so a changed default has to be changed in both places.
const char kUsage[] =
    "usage: korvex-page-player --task-url URL [options]\n"
    "  --task-url URL            the task's address that the page hands to the system\n"
    "  --handler PATH            the extension's message handler (default: the build's)\n"
    "  --page ID                 the page's identifier (default 1)\n"
    "  --poll-ms N               how often the page asks for results (default 100)\n"
    "  --confirm N               answer up to N prompts (no camera, ...) (default 0)\n"
    "  --confirm-delay-ms N      wait this long before each answer (default 1000)\n"
    "  --cancel-at-percent N     cancel at the first progress of N per cent or more\n"
    "  --cancel-at-status TEXT   cancel at the first progress of that status\n"
    "  --timeout-s N             give up after N seconds (default 300)\n"
    "Interrupting (SIGINT, SIGTERM) cancels the download. Exit status: 0 the download\n"
    "completed, 1 it ended otherwise, 2 bad options, 3 no answer from the handler.\n";

// Written by the signal handler and read by PlayPage through the pointer main passes. The handler
// does nothing but set this flag; the cancelling itself happens in the normal flow of the program.
std::atomic<bool> gCancel{false};

void RequestCancel(int) {
    gCancel = true;
}

// One option; false, having said why, for an unknown one or a bad value.
bool Take(const std::string& name, const std::string& value, PagePlan& plan, std::string& handler) {
    // Options that take text are matched first, because everything after them must parse as a
    // number within one shared limit. An unknown option therefore fails in one of two places: at
    // the parse if its value is no number, or in the last branch if it is.
    unsigned long long number = 0;
    if (name == "--task-url") {
        plan.taskUrl = value;
    } else if (name == "--handler") {
        handler = value;
    } else if (name == "--page") {
        plan.page = value;
    } else if (name == "--cancel-at-status") {
        plan.cancelAtStatus = value;
    } else if (!ParseOptionNumber(value, 86400000, number)) {
        std::fprintf(stderr, "korvex-page-player: unknown option or bad value: %s %s\n%s",
                     name.c_str(), value.c_str(), kUsage);
        return false;
    } else if (name == "--poll-ms") {
        // Zero is raised to 1 ms, so the page never polls without a pause.
        plan.pollInterval = std::chrono::milliseconds(std::max(1ull, number));
    } else if (name == "--confirm") {
        plan.confirmations = static_cast<unsigned>(number);
    } else if (name == "--confirm-delay-ms") {
        plan.confirmationDelay = std::chrono::milliseconds(number);
    } else if (name == "--cancel-at-percent") {
        // Capped before the cast, so 250 counts as 100 and the value fits an int.
        plan.cancelAtPercent = static_cast<int>(std::min(number, 100ull));
    } else if (name == "--timeout-s") {
        plan.limit = std::chrono::seconds(number);
    } else {
        std::fprintf(stderr, "korvex-page-player: unknown option %s\n%s", name.c_str(), kUsage);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    PagePlan plan;
    std::string handler = VEXA_DOWNLOADER_EX;
    bool help = false;
    if (!ReadProgramOptions(argc, argv, "korvex-page-player", help,
                            [&](const std::string& name, const std::string& value) {
                                return Take(name, value, plan, handler);
                            })) {
        return 2;
    }
    // Help is let through here and answered just below, so asking for it does not require a task
    // URL.
    if (!help && plan.taskUrl.empty()) {
        std::fprintf(stderr, "korvex-page-player: --task-url is required\n%s", kUsage);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A handler that went away must show as a failed write, not end us.
    signal(SIGPIPE, SIG_IGN);
    // Zeroed flags leave out SA_RESTART, so a blocking system call can return early with EINTR
    // when the user interrupts. Both signals are set up before the handler is started, so an early
    // interrupt is recorded too.
    struct sigaction cancel = {};
    cancel.sa_handler = RequestCancel;
    sigaction(SIGINT, &cancel, nullptr);
    sigaction(SIGTERM, &cancel, nullptr);

    HandlerConnection connection(handler, {});
    if (!connection.Started()) {
        std::fprintf(stderr, "korvex-page-player: cannot start %s\n", handler.c_str());
        return 3;
    }
    // Tells the printer whether the output is a terminal, which it is not when piped or sent to a
    // file.
    RoadPrinter printer(std::cout, isatty(STDOUT_FILENO) == 1);
    const PageRecord record = PlayPage(connection, plan, printer, &gCancel);
    // Keeps the statuses promised in the usage text. A handler that gives no answer shares 3 with
    // one that could not be started, and every remaining outcome becomes 1.
    switch (record.outcome) {
    case PageOutcome::Completed:
        return 0;
    case PageOutcome::NoAnswer:
        return 3;
    default:
        return 1;
    }
}
