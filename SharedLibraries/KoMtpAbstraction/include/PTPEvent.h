#pragma once

#include "PTPContainerStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An event container (type 4, 12 to 24 bytes, at most three parameters), read from its bytes.
class PTPEvent {
public:
    // Nothing when the bytes are no valid event container (bounds as for a response, with
    // 24 bytes and type 4).
    static std::unique_ptr<PTPEvent> initWithData(const std::uint8_t* bytes, std::size_t length);

    std::uint16_t eventCode() const;
    std::uint32_t transactionID() const;
    std::uint16_t numberOfParameters() const;
    std::uint32_t parameter1() const;
    std::uint32_t parameter2() const;
    std::uint32_t parameter3() const;
    std::string description() const;

private:
    PTPEvent();

    std::unique_ptr<PTPEventPrivateData> mPrivateData;
};
