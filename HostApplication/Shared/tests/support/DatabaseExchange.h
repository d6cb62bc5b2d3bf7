#pragma once

#include <chrono>
#include <string>

// One side of two processes that use both databases in a folder at once, as the host and
// the extension do: the extension writes `count` requests into the command database while
// it takes the results that the host writes into the result database, and the other way
// round, until the side has received `count` rows or the time is up. The texts are
// "<side>:<n>". Returns an empty text when every row written was stored and every row of
// the other side arrived exactly once and in order, else what went wrong.
enum class ExchangeSide {
    Host,
    Extension
};

std::string ExchangeRows(const std::string& folder, ExchangeSide side, int count,
                         std::chrono::seconds limit);
