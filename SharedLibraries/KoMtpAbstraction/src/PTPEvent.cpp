/*
 * Builds an event object from the bytes of an event container and offers its fields read-only.
 * PTPContainerFormat checks and decodes the bytes; the result is then copied into the private data
 * behind the accessors.
 */
#include "PTPEvent.h"

#include "PTPContainerFormat.h"

PTPEvent::PTPEvent() : mPrivateData(std::make_unique<PTPEventPrivateData>()) {}

// Returns null when Read refuses the bytes, so no partly filled event is ever handed out.
std::unique_ptr<PTPEvent> PTPEvent::initWithData(const std::uint8_t* bytes, std::size_t length) {
    PTPContainerFormat::Header header;
    // Zeroed because Read fills only the slots the container carries.
    PTPEventPrivateData::Parameters parameters{};
    if (!PTPContainerFormat::Read(bytes, length, PTPContainerFormat::kTypeEvent, parameters.size(),
                                  header, parameters.data())) {
        return nullptr;
    }
    std::unique_ptr<PTPEvent> event(new PTPEvent());
    event->mPrivateData->setEventCode(header.code);
    event->mPrivateData->setTransactionID(header.transactionID);
    event->mPrivateData->setNumberOfParameters(header.numberOfParameters);
    event->mPrivateData->setParameters(parameters);
    return event;
}

std::uint16_t PTPEvent::eventCode() const {
    return mPrivateData->eventCode();
}
std::uint32_t PTPEvent::transactionID() const {
    return mPrivateData->transactionID();
}
std::uint16_t PTPEvent::numberOfParameters() const {
    return mPrivateData->numberOfParameters();
}
// Reads its slot whatever the count says; a parameter the event did not carry is 0, so
// numberOfParameters tells the two apart.
std::uint32_t PTPEvent::parameter1() const {
    return mPrivateData->parameters()[0];
}
std::uint32_t PTPEvent::parameter2() const {
    return mPrivateData->parameters()[1];
}
std::uint32_t PTPEvent::parameter3() const {
    return mPrivateData->parameters()[2];
}

std::string PTPEvent::description() const {
    const PTPContainerFormat::Header header{eventCode(), transactionID(), numberOfParameters()};
    return PTPContainerFormat::Describe("PTPEvent", this, "eventCode", header,
                                        mPrivateData->parameters().data());
}
