/*
 * Takes the waiting command rows and posts each to the main loop as its own task, in row order.
 */
#include "CommandPoller.h"

CommandPoller::CommandPoller(Application::MainLoop& mainLoop, CommandDatabase commands,
                             Dispatch dispatch)
    : mainLoop_(mainLoop), commands_(std::move(commands)), dispatch_(std::move(dispatch)) {}

void CommandPoller::CheckDatabase() {
    TakenRows<CommandRow> taken = commands_.Take();
    // Nothing is dispatched unless the taking is committed, since rows still in the database could
    // be run a second time.
    if (!taken.Commit()) {
        return;
    }
    for (const CommandRow& row : taken.Rows()) {
        // The task copies what it needs, as the rows are gone when it runs.
        mainLoop_.Post([dispatch = dispatch_, page = row.page, request = row.request] {
            dispatch(page, request);
        });
    }
}
