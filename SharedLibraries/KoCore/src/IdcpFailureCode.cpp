/*
 * Sorts a caught exception into a result code by throwing it again and matching its type.
 * meaningOf holds one table for both directions: IdcpReadFailureCode takes the reading code and
 * drops the reason, while IdcpWriteFailureCode takes the writing code and may log the reason
 * first. The pointer must hold an exception, since rethrowing a null one is undefined.
 */
#include "IdcpFailureCode.h"

#include <new>
#include <stdexcept>
#include <string>

#include "IdcpExceptions.h"
#include "KoCoreLog.h"
#include "KoCoreResultCodes.h"

namespace {

// What a failure means for reading and for writing; a failure that names a fault in the
// command being written carries its reason for the log.
struct FailureMeaning {
    XpError reading;
    XpError writing;
    bool logWhenWriting;
    // Holds its own copy of the text from what(), because the exception may be gone once the
    // handler has ended.
    std::string reason;
};

// A class is matched before its base IDCP::IdcpException.
FailureMeaning meaningOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const IDCP::InconsistentDataException& e) {
        return {kIdcpErrInconsistent, kIdcpErrInconsistent, true, e.what()};
    } catch (const IDCP::NonSupportedProtocolException& e) {
        return {kIdcpErrProtocol, kIdcpErrProtocol, true, e.what()};
    } catch (const IDCP::UnknownCommandException& e) {
        return {kIdcpErrUnknownCommand, kIdcpErrUnknownCommand, true, e.what()};
    } catch (const IDCP::SerializeDataException& e) {
        return {kIdcpErrNotInterpretable, kIdcpErrNotInterpretable, true, e.what()};
    } catch (const IDCP::CorruptedDataException& e) {
        return {kIdcpErrNotInterpretable, kIdcpErrNotInterpretable, true, e.what()};
    } catch (const IDCP::InsufficientProtocolsException& e) {
        return {kIdcpErrProtocol, kIdcpErrProtocol, true, e.what()};
    } catch (const IDCP::UnknownProtocolException& e) {
        return {kIdcpErrNotInterpretable, kIdcpErrNotInterpretable, true, e.what()};
    } catch (const IDCP::UnknownUriException& e) {
        return {kIdcpErrNotInterpretable, kIdcpErrNotInterpretable, true, e.what()};
    } catch (const IDCP::ProhibitedTcptIdException& e) {
        return {kIdcpErrInconsistent, kIdcpErrInconsistent, true, e.what()};
    } catch (const IDCP::FailToCreateCommandException&) {
        // The one row whose two codes differ: reading tells that no command was made, writing
        // gives the general kXpErrInvalidData.
        return {kIdcpErrCommandNotMade, kXpErrInvalidData, false, std::string()};
    } catch (const std::out_of_range& e) {
        // Not an IDCP exception, yet treated like corrupted data and logged when writing.
        return {kIdcpErrNotInterpretable, kIdcpErrNotInterpretable, true, e.what()};
    } catch (const IDCP::IdcpException&) {
        // Has to stay below the derived classes: placed first, it would catch an
        // InconsistentDataException and give kXpErrInvalidData instead of kIdcpErrInconsistent.
        return {kXpErrInvalidData, kXpErrInvalidData, false, std::string()};
    } catch (const std::bad_alloc&) {
        return {kXpErrOutOfMemory, kXpErrOutOfMemory, false, std::string()};
    } catch (...) {
        return {kXpErrInvalidData, kXpErrInvalidData, false, std::string()};
    }
}

} // namespace

XpError IdcpReadFailureCode(const std::exception_ptr& failure) {
    return meaningOf(failure).reading;
}

XpError IdcpWriteFailureCode(const std::exception_ptr& failure) {
    const FailureMeaning meaning = meaningOf(failure);
    if (meaning.logWhenWriting) {
        // Logged as plain text: a reason may carry a URI with percent signs.
        KoCoreLog::Idcp(KoCoreLog::kError, IDCP::ConvertToXpString(meaning.reason));
    }
    return meaning.writing;
}
