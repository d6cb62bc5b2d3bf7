/*
 * Plays one side of a two-way exchange over a pair of databases. Each pass of the loop stores at
 * most one numbered text in the outgoing database, then takes whatever waits in the incoming one
 * and checks it against a running counter. The first failed store or unexpected text ends the
 * exchange with a message.
 */
#include "DatabaseExchange.h"

#include <optional>
#include <vector>

#include "SharedContainer.h"
#include "SharedDatabases.h"

namespace {

// The texts of the rows taken, or nothing when the take did not commit.
template <typename Row, typename Text>
std::optional<std::vector<std::string>> takeTexts(TakenRows<Row> taken, Text text) {
    // Commit comes before the texts are used: rows of a take that did not commit may turn up again
    // in a later one and would look doubled.
    if (!taken.Commit()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const Row& row : taken.Rows()) {
        texts.push_back(text(row));
    }
    return texts;
}

} // namespace

std::string ExchangeRows(const std::string& folder, ExchangeSide side, int count,
                         std::chrono::seconds limit) {
    const CommandDatabase commands(folder + "/" + SharedContainer::kCommandDatabaseFile);
    const ResultDatabase results(folder + "/" + SharedContainer::kResultDatabaseFile);
    const bool host = side == ExchangeSide::Host;
    const std::string self = host ? "host" : "extension";
    const std::string other = host ? "extension" : "host";

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int written = 0;
    int received = 0;
    // A side that has written everything keeps taking, and one that has received everything keeps
    // writing. The deadline is checked only between passes.
    while ((written < count || received < count) && std::chrono::steady_clock::now() < deadline) {
        if (written < count) {
            const std::string text = self + ":" + std::to_string(written);
            if (!(host ? results.Insert(self, "return", text) : commands.Insert(self, text))) {
                return self + " could not store " + text;
            }
            ++written;
        }
        const std::optional<std::vector<std::string>> texts =
            host ? takeTexts(commands.Take(), [](const CommandRow& row) { return row.request; })
                 : takeTexts(results.Take(), [](const ResultRow& row) { return row.param; });
        // A take that did not commit counts as an empty one, so the next pass simply tries again.
        for (const std::string& text : texts.value_or(std::vector<std::string>())) {
            // With received at 5 the host expects "extension:5"; a lost row would show as
            // "extension:6" and a doubled one as "extension:4".
            const std::string expected = other + ":" + std::to_string(received);
            if (text != expected) {
                return self + " received " + text + " instead of " + expected;
            }
            ++received;
        }
    }
    if (received != count) {
        return self + " received " + std::to_string(received) + " of " + std::to_string(count);
    }
    return std::string();
}
