/*
 * Builds and throws the exceptions for a zero id and for a length mismatch. Neither function
 * returns, so a setter that calls one before its assignment leaves the field unchanged.
 */
#include "TcptBodyRules.h"

#include "IdcpExceptions.h"

namespace TcptBodyRules {

void ThrowIdIsZero(TcptCommandType commandType) {
    throw IDCP::ProhibitedTcptIdException(
        IDCP::ProhibitedTcptIdException::CreateReasonStringByTcptIdIsZero(commandType));
}

void ThrowLengthMismatch(const char* commandName, std::size_t actualLength,
                         std::uint32_t lengthField) {
    throw IDCP::InconsistentDataException(
        IDCP::InconsistentDataException::
            CreateReasonStringByBodyLengthIsExceededLengthValueInHeader(commandName, actualLength,
                                                                        lengthField));
}

} // namespace TcptBodyRules
