#pragma once

#include "support/IdcpGoldenFrames.h"

#include <ostream>
#include <string>

class IdcpCommandCreator;

// What decoding one message ended with, by exception class.
enum class Outcome {
    Command,
    OutOfRange,
    CorruptedData,
    InconsistentData,
    InsufficientProtocols,
    NonSupportedProtocol,
    UnknownCommand,
    UnknownProtocol,
    FailToCreateCommand,
    Other,
};

std::ostream& operator<<(std::ostream& stream, Outcome outcome);

struct ReadResult {
    Outcome outcome;
    std::string reason;
};

// Decodes with the given factory, or with a fresh one for IDCP "1.0".
ReadResult ReadOutcome(const Bytes& bytes);
ReadResult ReadOutcome(IdcpCommandCreator& creator, const Bytes& bytes);
