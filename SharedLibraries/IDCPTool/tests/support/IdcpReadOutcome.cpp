/*
 * Turns one decoding attempt into a value: success, or the class of exception thrown together with
 * its text. The overload without a factory makes one and hands over to the other, and the stream
 * operator prints the outcome by name.
 */
#include "support/IdcpReadOutcome.h"

#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"

std::ostream& operator<<(std::ostream& stream, Outcome outcome)
{
    // Indexed by the enumerator's value, so the order must match Outcome exactly: CorruptedData is
    // 2 and picks the third name. A new enumerator needs its name at the same position.
    static const char* const names[] = {
        "Command",          "OutOfRange",     "CorruptedData",      "InconsistentData",
        "InsufficientProtocols", "NonSupportedProtocol", "UnknownCommand", "UnknownProtocol",
        "FailToCreateCommand", "Other",
    };
    return stream << names[static_cast<int>(outcome)];
}

ReadResult ReadOutcome(const Bytes& bytes)
{
    IdcpCommandCreator creator(CURRENT_IDCP_PROTOCOL_VERSION);
    return ReadOutcome(creator, bytes);
}

ReadResult ReadOutcome(IdcpCommandCreator& creator, const Bytes& bytes)
{
    // Stands outside the try, so an exception from this constructor would reach the caller instead
    // of becoming an Outcome.
    BinaryArchiveDeserializerByte reader(bytes);
    try {
        const XpSharedPtr<IIdcpCommand> command = creator.Create(reader);
        // A null command without an exception counts as Other, with an empty reason.
        return {command.get() != nullptr ? Outcome::Command : Outcome::Other, ""};
    } catch (const IDCP::CorruptedDataException& e) {
        return {Outcome::CorruptedData, e.what()};
    } catch (const IDCP::InconsistentDataException& e) {
        return {Outcome::InconsistentData, e.what()};
    } catch (const IDCP::InsufficientProtocolsException& e) {
        return {Outcome::InsufficientProtocols, e.what()};
    } catch (const IDCP::NonSupportedProtocolException& e) {
        return {Outcome::NonSupportedProtocol, e.what()};
    } catch (const IDCP::UnknownCommandException& e) {
        return {Outcome::UnknownCommand, e.what()};
    } catch (const IDCP::UnknownProtocolException& e) {
        return {Outcome::UnknownProtocol, e.what()};
    } catch (const IDCP::FailToCreateCommandException& e) {
        return {Outcome::FailToCreateCommand, e.what()};
    } catch (const std::out_of_range& e) {
        return {Outcome::OutOfRange, e.what()};
    } catch (const std::exception& e) {
        // std::exception is a base of std::out_of_range, so this handler has to stay last.
        // Anything not derived from it passes through to the caller.
        return {Outcome::Other, e.what()};
    }
}
