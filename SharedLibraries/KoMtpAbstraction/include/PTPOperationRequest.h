#pragma once

#include "PTPContainerStorage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The command container of one PTP operation (little-endian): length 12 + 4n, type 1, the
// operation code, the transaction ID, then parameters 1 to n.
class PTPOperationRequest {
public:
    // Code 0, transaction ID 0, no parameters, every slot 0.
    PTPOperationRequest();

    std::uint16_t operationCode() const;
    void setOperationCode(std::uint16_t value);
    std::uint32_t transactionID() const;
    void setTransactionID(std::uint32_t value);
    std::uint16_t numberOfParameters() const;
    // A container carries at most five parameters: a larger count is refused (false) and the
    // count stays as it was.
    bool setNumberOfParameters(std::uint16_t value);

    // Slots 1 to 5, whatever the parameter count is.
    std::uint32_t parameter1() const;
    std::uint32_t parameter2() const;
    std::uint32_t parameter3() const;
    std::uint32_t parameter4() const;
    std::uint32_t parameter5() const;
    void setParameter1(std::uint32_t value);
    void setParameter2(std::uint32_t value);
    void setParameter3(std::uint32_t value);
    void setParameter4(std::uint32_t value);
    void setParameter5(std::uint32_t value);

    // A new buffer holding the container; the caller owns it.
    std::vector<std::uint8_t> commandBuffer() const;
    std::string description() const;

private:
    void setParameter(std::size_t slot, std::uint32_t value);

    std::unique_ptr<PTPOperationRequestPrivateData> mPrivateData;
};
