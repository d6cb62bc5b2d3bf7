/*
 * Keeps the decoded fields of PTP containers in one template, which three small subclasses size
 * and give their own name for the code. Requests and responses have five slots, events three.
 * Setters store what they get, so the count and the slots change independently and range checks
 * rest with the callers.
 */
#pragma once

#include <array>
#include <cstdint>

// The fields every PTP container carries besides its type: a code, a transaction ID and up to
// Capacity parameters, the unused slots zero.
template <std::size_t Capacity>
class PTPContainerStorage {
public:
    using Parameters = std::array<std::uint32_t, Capacity>;

    std::uint32_t transactionID() const { return mTransactionID; }
    void setTransactionID(std::uint32_t value) { mTransactionID = value; }
    std::uint16_t numberOfParameters() const { return mNumberOfParameters; }
    // Not compared with Capacity, and the slots stay as they are.
    void setNumberOfParameters(std::uint16_t value) { mNumberOfParameters = value; }
    const Parameters& parameters() const { return mParameters; }
    void setParameters(const Parameters& value) { mParameters = value; }

protected:
    std::uint16_t mCode = 0;

private:
    std::uint32_t mTransactionID = 0;
    std::uint16_t mNumberOfParameters = 0;
    // The braces zero the slots; a plain std::array member would start with indeterminate values.
    Parameters mParameters{};
};

class PTPOperationRequestPrivateData : public PTPContainerStorage<5> {
public:
    std::uint16_t operationCode() const { return mCode; }
    void setOperationCode(std::uint16_t value) { mCode = value; }
};

class PTPOperationResponsePrivateData : public PTPContainerStorage<5> {
public:
    std::uint16_t responseCode() const { return mCode; }
    void setResponseCode(std::uint16_t value) { mCode = value; }
};

class PTPEventPrivateData : public PTPContainerStorage<3> {
public:
    std::uint16_t eventCode() const { return mCode; }
    void setEventCode(std::uint16_t value) { mCode = value; }
};
