/*
 * Checks convertError against a table that pairs Boost error codes with the XpError expected for
 * each. Every row runs as its own test case under the row's name. The rows cover errors from
 * several categories that have their own result, and errors without one, which must all come out
 * as 0xC501.
 */
#include <cerrno>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include "KoTcpError.h"

namespace {

namespace error = boost::asio::error;

struct ErrorCase {
    const char* name;
    boost::system::error_code error;
    XpError code;
};

// Puts a raw errno value into the system category, so systemError(EPERM) is the pair of value 1
// and system_category.
boost::system::error_code systemError(int value) {
    return boost::system::error_code(value, boost::system::system_category());
}

const ErrorCase kCases[] = {
    {"AccessDeniedIsTheFirstRow", systemError(EACCES), 0xC505},
    {"Refused", error::connection_refused, 0xC50C},
    {"Reset", error::connection_reset, 0xC50D},
    {"Aborted", error::operation_aborted, 0xC51F},
    {"TimedOut", error::timed_out, 0xC522},
    // EWOULDBLOCK is EAGAIN here: the earlier row wins.
    {"WouldBlockReadsAsTryAgain", error::would_block, 0xC523},
    {"HostNotFound", error::host_not_found, 0xC525},
    {"NoData", error::no_data, 0xC527},
    {"NoRecovery", error::no_recovery, 0xC528},
    {"ServiceNotFound", error::service_not_found, 0xC529},
    {"SocketTypeNotSupported", error::socket_type_not_supported, 0xC52A},
    {"EndOfFile", error::eof, 0xC52C},
    {"FdSetFailureIsTheLastRow", error::fd_set_failure, 0xC52E},
    // The value 1 means something else in each category.
    {"ValueOneOfTheSystem", systemError(EPERM), 0xC51B},
    {"ValueOneOfTheNameService", error::host_not_found, 0xC525},
    {"ValueOneOfMisc", error::already_open, 0xC52B},
    {"HostUnreachableHasNoRow", error::host_unreachable, 0xC501},
    {"NoSuchDeviceHasNoRow", error::no_such_device, 0xC501},
    {"AKnownValueOfAnotherCategory",
     boost::system::error_code(ECONNREFUSED, boost::system::generic_category()), 0xC501},
};

class KoTcpErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Both halves of the error code count: ECONNREFUSED in the system category gives 0xC50C, while the
// same number in the generic category gives 0xC501.
TEST_P(KoTcpErrorTest, ConvertsByValueAndCategory) {
    EXPECT_EQ(GetParam().code, convertError(GetParam().error)) << GetParam().error.message();
}

INSTANTIATE_TEST_SUITE_P(Errors, KoTcpErrorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // GoogleTest needs these names to be unique within the table and made
                             // of letters, digits and underscores.
                             return info.param.name;
                         });

} // namespace
