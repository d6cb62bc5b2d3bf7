#pragma once

#include "IIDCPObject.h"

#include <cstddef>
#include <cstdint>

// The prefix of a REST-like message after its protocol type: request identifier and
// text length, 16 bits each.
class RestLikeCommonMessage : public virtual IIDCPObject {
public:
    static constexpr std::size_t MAXIMUM_TEXT_LENGTH = 0xFFFF;

    RestLikeCommonMessage();
    RestLikeCommonMessage(const RestLikeCommonMessage& other);
    RestLikeCommonMessage& operator=(const RestLikeCommonMessage& other);

    void Save(IArchiveSerializer& serializer) override;
    void Load(IArchiveDeserializer& deserializer) override;

    void SetRequestID(std::uint16_t requestID);
    // A text the 16-bit field cannot describe is refused with
    // IDCP::InconsistentDataException rather than sent with a cut length.
    void SetLength(std::size_t length);
    std::uint16_t GetRequestID() const;
    std::uint16_t GetLength() const;

private:
    std::uint16_t requestID_;
    std::uint16_t length_;
};
