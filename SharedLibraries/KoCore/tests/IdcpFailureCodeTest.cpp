/*
 * Throws each kind of failure once for reading and once for writing, and compares the codes the
 * two translation functions give. The table holds the expected pair and whether writing also logs
 * the reason. Exceptions are caught into an exception_ptr first, because that is what both
 * functions take.
 */
#include <functional>
#include <new>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "IdcpExceptions.h"
#include "IdcpFailureCode.h"
#include "KoCoreResultCodes.h"

namespace {

// The two codes agree in every row but FailToCreateCommand, which is kIdcpErrCommandNotMade when
// reading and kXpErrInvalidData when writing.
struct FailureCase {
    const char* name;
    std::function<void()> raise;
    XpError reading;
    XpError writing;
    bool writingLogged; // the reason, as an error line of category "IDCP"
};

// Works for any exception that can be made from a string. The text is the one the log check looks
// for, so both must change together.
template <class Exception>
std::function<void()> raise() {
    return [] { throw Exception("the reason"); };
}

// A subclass is matched before its base, so every class keeps its own code.
const FailureCase kCases[] = {
    {"InconsistentData", raise<IDCP::InconsistentDataException>(), kIdcpErrInconsistent,
     kIdcpErrInconsistent, true},
    {"NonSupportedProtocol", raise<IDCP::NonSupportedProtocolException>(), kIdcpErrProtocol,
     kIdcpErrProtocol, true},
    {"UnknownCommand", raise<IDCP::UnknownCommandException>(), kIdcpErrUnknownCommand,
     kIdcpErrUnknownCommand, true},
    {"SerializeData", raise<IDCP::SerializeDataException>(), kIdcpErrNotInterpretable,
     kIdcpErrNotInterpretable, true},
    {"CorruptedData", raise<IDCP::CorruptedDataException>(), kIdcpErrNotInterpretable,
     kIdcpErrNotInterpretable, true},
    {"InsufficientProtocols", raise<IDCP::InsufficientProtocolsException>(), kIdcpErrProtocol,
     kIdcpErrProtocol, true},
    {"UnknownProtocol", raise<IDCP::UnknownProtocolException>(), kIdcpErrNotInterpretable,
     kIdcpErrNotInterpretable, true},
    {"UnknownUri", raise<IDCP::UnknownUriException>(), kIdcpErrNotInterpretable,
     kIdcpErrNotInterpretable, true},
    {"ProhibitedTcptId", raise<IDCP::ProhibitedTcptIdException>(), kIdcpErrInconsistent,
     kIdcpErrInconsistent, true},
    {"FailToCreateCommand", raise<IDCP::FailToCreateCommandException>(), kIdcpErrCommandNotMade,
     kXpErrInvalidData, false},
    {"ByteReaderAtTheEnd", raise<std::out_of_range>(), kIdcpErrNotInterpretable,
     kIdcpErrNotInterpretable, true},
    {"OtherIdcpException", raise<IDCP::IdcpException>(), kXpErrInvalidData, kXpErrInvalidData,
     false},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, kXpErrOutOfMemory, kXpErrOutOfMemory, false},
    {"OtherStandardError", raise<std::logic_error>(), kXpErrInvalidData, kXpErrInvalidData, false},
    {"NotAnException", [] { throw 7; }, kXpErrInvalidData, kXpErrInvalidData, false},
};

std::exception_ptr caught(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        // Keeps the exception alive after the handler ends, including a thrown int, which has no
        // common base class to catch.
        return std::current_exception();
    }
    // Reached when nothing was thrown, so the translation would be given a null pointer.
    return nullptr;
}

TEST(IdcpFailureCodeTest, EveryFailureHasItsReadingAndWritingCode) {
    for (const FailureCase& failure : kCases) {
        SCOPED_TRACE(failure.name);
        EXPECT_EQ(failure.reading, IdcpReadFailureCode(caught(failure.raise)));
        // Starts after the reading call, so the lines compared below come from the writing call
        // alone.
        CapturedLog log;
        EXPECT_EQ(failure.writing, IdcpWriteFailureCode(caught(failure.raise)));
        const std::vector<std::string> lines = log.Lines();
        if (failure.writingLogged) {
            // Exactly one line is allowed. Its end is compared because other text may stand before
            // the level.
            EXPECT_THAT(lines,
                        ::testing::ElementsAre(::testing::EndsWith("@  ERROR@ IDCP : the reason")));
        } else {
            // Rows without logging must stay fully silent, not merely lack the reason.
            EXPECT_TRUE(lines.empty());
        }
    }
}

} // namespace
