#pragma once

#include "PTPContainerStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The camera's response container, read from its bytes.
class PTPOperationResponse {
public:
    // Nothing when the bytes are no valid response container: fewer than 12 or more than 32
    // bytes, a length field outside 12 to 32 or beyond the bytes given, a type other than 3.
    // The parameter count comes from the length field: (length - 12) / 4.
    static std::unique_ptr<PTPOperationResponse> initWithData(const std::uint8_t* bytes,
                                                              std::size_t length);

    std::uint16_t responseCode() const;
    std::uint32_t transactionID() const;
    std::uint16_t numberOfParameters() const;
    std::uint32_t parameter1() const;
    std::uint32_t parameter2() const;
    std::uint32_t parameter3() const;
    std::uint32_t parameter4() const;
    std::uint32_t parameter5() const;
    std::string description() const;

private:
    PTPOperationResponse();

    std::unique_ptr<PTPOperationResponsePrivateData> mPrivateData;
};
