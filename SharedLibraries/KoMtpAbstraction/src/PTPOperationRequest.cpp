/*
 * Holds the fields of an operation request and encodes them as a PTP command container. Setting a
 * parameter and setting the number of parameters are separate steps, and commandBuffer writes only
 * as many slots as that number says.
 */
#include "PTPOperationRequest.h"

#include "PTPContainerFormat.h"

namespace {

// Writes the low `size` bytes of `value`, lowest first: 0x948C with size 2 becomes 8C 94. The
// vector must already reach offset + size, and `size` is at most 4.
void PutLe(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value,
           std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

PTPOperationRequest::PTPOperationRequest()
    : mPrivateData(std::make_unique<PTPOperationRequestPrivateData>()) {}

std::uint16_t PTPOperationRequest::operationCode() const {
    return mPrivateData->operationCode();
}
void PTPOperationRequest::setOperationCode(std::uint16_t value) {
    mPrivateData->setOperationCode(value);
}
std::uint32_t PTPOperationRequest::transactionID() const {
    return mPrivateData->transactionID();
}
void PTPOperationRequest::setTransactionID(std::uint32_t value) {
    mPrivateData->setTransactionID(value);
}
std::uint16_t PTPOperationRequest::numberOfParameters() const {
    return mPrivateData->numberOfParameters();
}

// Refuses a number above the available slots and keeps the old one, so commandBuffer cannot read
// past the array.
bool PTPOperationRequest::setNumberOfParameters(std::uint16_t value) {
    if (value > mPrivateData->parameters().size()) {
        return false;
    }
    mPrivateData->setNumberOfParameters(value);
    return true;
}

// Returns the slot even when it lies beyond numberOfParameters and would not be sent.
std::uint32_t PTPOperationRequest::parameter1() const {
    return mPrivateData->parameters()[0];
}
std::uint32_t PTPOperationRequest::parameter2() const {
    return mPrivateData->parameters()[1];
}
std::uint32_t PTPOperationRequest::parameter3() const {
    return mPrivateData->parameters()[2];
}
std::uint32_t PTPOperationRequest::parameter4() const {
    return mPrivateData->parameters()[3];
}
std::uint32_t PTPOperationRequest::parameter5() const {
    return mPrivateData->parameters()[4];
}
// Does not raise numberOfParameters; without setNumberOfParameters the value stays out of the
// command.
void PTPOperationRequest::setParameter1(std::uint32_t value) {
    setParameter(0, value);
}
void PTPOperationRequest::setParameter2(std::uint32_t value) {
    setParameter(1, value);
}
void PTPOperationRequest::setParameter3(std::uint32_t value) {
    setParameter(2, value);
}
void PTPOperationRequest::setParameter4(std::uint32_t value) {
    setParameter(3, value);
}
void PTPOperationRequest::setParameter5(std::uint32_t value) {
    setParameter(4, value);
}

// Copies the whole array, changes one slot and stores it back, so the others keep their values.
// `slot` is not checked here; the five setters pass 0 to 4.
void PTPOperationRequest::setParameter(std::size_t slot, std::uint32_t value) {
    PTPOperationRequestPrivateData::Parameters parameters = mPrivateData->parameters();
    parameters[slot] = value;
    mPrivateData->setParameters(parameters);
}

// Encodes the current fields on each call. One parameter gives 12 + 4 = 16 bytes, with 16 in the
// length field and the parameter at offset 12.
std::vector<std::uint8_t> PTPOperationRequest::commandBuffer() const {
    const std::size_t count = numberOfParameters();
    std::vector<std::uint8_t> bytes(PTPContainerFormat::kHeaderLength + 4 * count);
    // The length field counts the whole container, these four bytes included.
    PutLe(bytes, 0, static_cast<std::uint32_t>(bytes.size()), 4);
    PutLe(bytes, 4, PTPContainerFormat::kTypeCommand, 2);
    PutLe(bytes, 6, operationCode(), 2);
    PutLe(bytes, 8, transactionID(), 4);
    for (std::size_t i = 0; i < count; ++i) {
        PutLe(bytes, PTPContainerFormat::kHeaderLength + 4 * i, mPrivateData->parameters()[i], 4);
    }
    return bytes;
}

std::string PTPOperationRequest::description() const {
    const PTPContainerFormat::Header header{operationCode(), transactionID(), numberOfParameters()};
    return PTPContainerFormat::Describe("PTPOperationRequest", this, "operationCode", header,
                                        mPrivateData->parameters().data());
}
