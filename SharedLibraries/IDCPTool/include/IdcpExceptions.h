/*
 * Turns a failure into a typed exception in two steps: a static builder of the matching class
 * makes the reason text from the offending values, and the thrower passes that string to the
 * constructor. The builders return only the text, so calling one without a throw reports nothing.
 * The types add no data to their common base, so a handler tells failures apart by type and reads
 * the details as text.
 */
#pragma once

#include "IdcpCommandTypes.h"
#include "IdcpProtocol.h"
#include "XpString.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Malformed, unsupported or inconsistent IDCP data. Nothing inside the library catches
// these; the reason text is what what() returns.
namespace IDCP {

// Catching this by reference takes the whole family, but not the std::out_of_range of a read past
// the end, which derives from std::logic_error.
class IdcpException : public std::runtime_error {
public:
    explicit IdcpException(const std::string& reason) : std::runtime_error(reason) {}
};

class InconsistentDataException : public IdcpException {
public:
    using IdcpException::IdcpException;

    static std::string CreateReasonStringByBodyLengthIsExceededLengthValueInHeader(
        const XpStringT<char>& commandName, std::size_t bodyLength, std::size_t lengthValue);
    // The actual length comes before the required one; both have the same type, so swapped
    // arguments compile and give a misleading text.
    static std::string CreateReasonStringByFieldLengthTooLong(const XpStringT<char>& field,
                                                              std::size_t actualLength,
                                                              std::size_t requiredLength);
};

class NonSupportedProtocolException : public IdcpException {
public:
    using IdcpException::IdcpException;

    // The detected version comes first, then the supported one; the compiler cannot notice a swap.
    static std::string CreateReasonStringByProtocolVersion(ProtocolType protocol,
                                                           std::uint16_t detectedVersion,
                                                           std::uint16_t supportedVersion);
};

class UnknownCommandException : public IdcpException {
public:
    using IdcpException::IdcpException;

    // Takes the raw number because an unknown type has no enumerator to name it.
    static std::string CreateReasonStringByUnknownCommandType(ProtocolType protocol,
                                                              std::uint32_t value);
};

// Thrown with a fixed text of its thrower's; it has no builder.
class SerializeDataException : public IdcpException {
public:
    using IdcpException::IdcpException;
};

class CorruptedDataException : public IdcpException {
public:
    using IdcpException::IdcpException;

    static std::string CreateReasonStringByNoninterpretableField(const XpStringT<char>& field);
    static std::string CreateReasonStringByInsufficientField(const XpStringT<char>& field);
    static std::string CreateReasonStringByFieldLengthTooShort(const XpStringT<char>& field,
                                                               std::size_t actualLength,
                                                               std::size_t requiredLength);
    // For integer values and enumerations, both written as numbers.
    template <typename Value>
    static std::string CreateReasonStringByNonsuitableFieldValue(const XpStringT<char>& field,
                                                                 Value value, Value suitable) {
        // Widening lets one function outside the template serve every type: a std::uint8_t 65
        // arrives as the number 65, not as the letter A, and a std::uint32_t 4294967295 stays
        // positive. Both arguments must have the same type, or Value cannot be deduced.
        return nonsuitableFieldValue(field, static_cast<long long>(value),
                                     static_cast<long long>(suitable));
    }

private:
    static std::string nonsuitableFieldValue(const XpStringT<char>& field, long long value,
                                             long long suitable);
};

class InsufficientProtocolsException : public IdcpException {
public:
    using IdcpException::IdcpException;

    static std::string CreateReasonStringByInsufficientProtocols(ProtocolType protocol,
                                                                 std::uint16_t requiredVersion);
};

class UnknownProtocolException : public IdcpException {
public:
    using IdcpException::IdcpException;

    // Takes the 16 bits as read, since a value such as 3 has no ProtocolType enumerator.
    static std::string CreateReasonStringByUnknownProtocolType(std::uint16_t value);
};

class UnknownUriException : public IdcpException {
public:
    using IdcpException::IdcpException;

    static std::string CreateReasonStringByUnknownUri(const XpStringT<char>& uri);
    static std::string CreateReasonStringByUnknownNotificationUri(const XpStringT<char>& uri);
    static std::string
    CreateReasonStringByNonsuitableUriInRestLikeCommand(RestLikeCommandType commandType,
                                                        const XpStringT<char>& uri);
};

class ProhibitedTcptIdException : public IdcpException {
public:
    using IdcpException::IdcpException;

    // Needs only the command type, because the refused identifier is known to be zero.
    static std::string CreateReasonStringByTcptIdIsZero(TcptCommandType commandType);
};

class FailToCreateCommandException : public IdcpException {
public:
    using IdcpException::IdcpException;

    static std::string CreateReasonStringUnknownCommand(ProtocolType protocol);
    static std::string CreateReasonStringIdbpCommand(IdbpCommandType commandType);
    static std::string CreateReasonStringRestLikeCommand(RestLikeCommandType commandType);
    static std::string CreateReasonStringTcptCommand(TcptCommandType commandType);
};

// For logging what() through the library's string type.
XpStringT<char> ConvertToXpString(const std::string& text);

} // namespace IDCP
