/*
 * Moves between objects and bytes for tests and reports failures as strings. Save and Decode each
 * wrap a byte archive around one object or message. DecodeOutcome runs Decode inside
 * ExceptionName, so a test can compare text instead of catching.
 */
#include "support/IdcpTestWire.h"

#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"

Bytes Save(IIDCPObject& object) {
    Bytes bytes;
    BinaryArchiveSerializerByte writer(bytes);
    object.Save(writer);
    return bytes;
}

XpSharedPtr<IIdcpCommand> Decode(IdcpCommandCreator& factory, const Bytes& bytes) {
    BinaryArchiveDeserializerByte reader(bytes);
    // Bytes left over after the command are not checked for here.
    return factory.Create(reader);
}

XpSharedPtr<IIdcpCommand> Decode(const Bytes& bytes) {
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    return Decode(factory, bytes);
}

// The first handler that fits wins, so a class must be listed before any of its bases, and the
// catch-all must stay last.
std::string ExceptionName(const std::function<void()>& action) {
    try {
        action();
        return "none";
    } catch (const IDCP::InconsistentDataException&) {
        return "InconsistentDataException";
    } catch (const IDCP::NonSupportedProtocolException&) {
        return "NonSupportedProtocolException";
    } catch (const IDCP::UnknownCommandException&) {
        return "UnknownCommandException";
    } catch (const IDCP::SerializeDataException&) {
        return "SerializeDataException";
    } catch (const IDCP::CorruptedDataException&) {
        return "CorruptedDataException";
    } catch (const IDCP::InsufficientProtocolsException&) {
        return "InsufficientProtocolsException";
    } catch (const IDCP::UnknownProtocolException&) {
        return "UnknownProtocolException";
    } catch (const IDCP::UnknownUriException&) {
        return "UnknownUriException";
    } catch (const IDCP::ProhibitedTcptIdException&) {
        return "ProhibitedTcptIdException";
    } catch (const IDCP::FailToCreateCommandException&) {
        return "FailToCreateCommandException";
    } catch (const std::out_of_range&) {
        return "out_of_range";
    } catch (...) {
        return "other";
    }
}

// Catches only what derives from std::exception; anything else passes through, where ExceptionName
// would return "other". An exception with empty text looks the same as a normal return.
std::string ExceptionReason(const std::function<void()>& action) {
    try {
        action();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string DecodeOutcome(IdcpCommandCreator& factory, const Bytes& bytes) {
    // The decoded command is dropped, so a null one still gives "none", where ReadOutcome reports
    // Other.
    return ExceptionName([&] { Decode(factory, bytes); });
}

std::string DecodeOutcome(const Bytes& bytes) {
    return ExceptionName([&] { Decode(bytes); });
}
