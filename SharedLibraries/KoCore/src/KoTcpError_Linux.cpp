/*
 * Maps a Boost error code to one of the program's result codes through a table of number, category
 * and code. The table is built once, on the first conversion, and searched from the top; a number
 * found in no row of its category becomes kTcpErrUnknown.
 */
#include "KoTcpError.h"

#include <vector>

#include <boost/asio/error.hpp>

#include "KoTcpResultCodes.h"

namespace {

// One known error. The category is held by pointer because category objects cannot be copied;
// those used here live as long as the program.
struct ErrorRow {
    int value;
    const boost::system::error_category* category;
    XpError code;
};

// The codes rise by one per row, from 0xC505 to 0xC52E. The eof row must stay equal to
// kTcpErrEndOfFile, which is written out separately as 0xC52C.
std::vector<ErrorRow> makeTable() {
    namespace error = boost::asio::error;
    const boost::system::error_category* system = &boost::system::system_category();
    const boost::system::error_category* netdb = &error::get_netdb_category();
    const boost::system::error_category* addrinfo = &error::get_addrinfo_category();
    const boost::system::error_category* misc = &error::get_misc_category();
    // Searched from the top: where two errno names share a value (EAGAIN, EWOULDBLOCK) the
    // first row wins.
    return {
        {error::access_denied, system, 0xC505},
        {error::address_family_not_supported, system, 0xC506},
        {error::address_in_use, system, 0xC507},
        {error::already_connected, system, 0xC508},
        {error::already_started, system, 0xC509},
        {error::broken_pipe, system, 0xC50A},
        {error::connection_aborted, system, 0xC50B},
        {error::connection_refused, system, 0xC50C},
        {error::connection_reset, system, 0xC50D},
        {error::bad_descriptor, system, 0xC50E},
        {error::fault, system, 0xC50F},
        {error::in_progress, system, 0xC510},
        {error::interrupted, system, 0xC511},
        {error::invalid_argument, system, 0xC512},
        {error::message_size, system, 0xC513},
        {error::name_too_long, system, 0xC514},
        {error::network_down, system, 0xC515},
        {error::network_reset, system, 0xC516},
        {error::network_unreachable, system, 0xC517},
        {error::no_descriptors, system, 0xC518},
        {error::no_buffer_space, system, 0xC519},
        {error::no_memory, system, 0xC51A},
        {error::no_permission, system, 0xC51B},
        {error::no_protocol_option, system, 0xC51C},
        {error::not_connected, system, 0xC51D},
        {error::not_socket, system, 0xC51E},
        {error::operation_aborted, system, 0xC51F},
        {error::operation_not_supported, system, 0xC520},
        {error::shut_down, system, 0xC521},
        {error::timed_out, system, 0xC522},
        {error::try_again, system, 0xC523},
        {error::would_block, system, 0xC524},
        {error::host_not_found, netdb, 0xC525},
        {error::host_not_found_try_again, netdb, 0xC526},
        {error::no_data, netdb, 0xC527},
        {error::no_recovery, netdb, 0xC528},
        {error::service_not_found, addrinfo, 0xC529},
        {error::socket_type_not_supported, addrinfo, 0xC52A},
        {error::already_open, misc, 0xC52B},
        {error::eof, misc, 0xC52C},
        {error::not_found, misc, 0xC52D},
        {error::fd_set_failure, misc, 0xC52E},
    };
}

} // namespace

// A success code has no row either, so it would come back as 0xC501: callers must test for success
// before converting.
XpError convertError(const boost::system::error_code& error) {
    // Initialisation of a local static is thread-safe and the table is const afterwards, so
    // several connection threads can search it without a lock.
    static const std::vector<ErrorRow> table = makeTable();
    for (const ErrorRow& row : table) {
        // The number alone is ambiguous: 2 is eof in the misc category (0xC52C) but
        // host_not_found_try_again in the netdb category (0xC526).
        if (row.value == error.value() && *row.category == error.category()) {
            return row.code;
        }
    }
    return kTcpErrUnknown;
}
