/*
 * Builds a response object from the bytes of a response container and offers its fields read-only.
 * PTPContainerFormat does the checking and decoding, and the accessors read the private data
 * filled from it.
 */
#include "PTPOperationResponse.h"

#include "PTPContainerFormat.h"

PTPOperationResponse::PTPOperationResponse()
    : mPrivateData(std::make_unique<PTPOperationResponsePrivateData>()) {}

// Returns null for a wrong type, a bad length or null bytes, so a caller can treat an unreadable
// response like a missing one.
std::unique_ptr<PTPOperationResponse> PTPOperationResponse::initWithData(const std::uint8_t* bytes,
                                                                         std::size_t length) {
    PTPContainerFormat::Header header;
    // Zeroed first, since Read leaves the slots past the received count alone.
    PTPOperationResponsePrivateData::Parameters parameters{};
    if (!PTPContainerFormat::Read(bytes, length, PTPContainerFormat::kTypeResponse,
                                  parameters.size(), header, parameters.data())) {
        return nullptr;
    }
    std::unique_ptr<PTPOperationResponse> response(new PTPOperationResponse());
    response->mPrivateData->setResponseCode(header.code);
    response->mPrivateData->setTransactionID(header.transactionID);
    response->mPrivateData->setNumberOfParameters(header.numberOfParameters);
    response->mPrivateData->setParameters(parameters);
    return response;
}

// The code is passed on as received; neither zero nor a busy code is refused here.
std::uint16_t PTPOperationResponse::responseCode() const {
    return mPrivateData->responseCode();
}
std::uint32_t PTPOperationResponse::transactionID() const {
    return mPrivateData->transactionID();
}
std::uint16_t PTPOperationResponse::numberOfParameters() const {
    return mPrivateData->numberOfParameters();
}
// With two parameters received, parameter1 and parameter2 hold them and the later accessors return
// 0.
std::uint32_t PTPOperationResponse::parameter1() const {
    return mPrivateData->parameters()[0];
}
std::uint32_t PTPOperationResponse::parameter2() const {
    return mPrivateData->parameters()[1];
}
std::uint32_t PTPOperationResponse::parameter3() const {
    return mPrivateData->parameters()[2];
}
std::uint32_t PTPOperationResponse::parameter4() const {
    return mPrivateData->parameters()[3];
}
std::uint32_t PTPOperationResponse::parameter5() const {
    return mPrivateData->parameters()[4];
}

std::string PTPOperationResponse::description() const {
    // Describe prints only the slots covered by this count, so unused zeros do not appear in the
    // text.
    const PTPContainerFormat::Header header{responseCode(), transactionID(), numberOfParameters()};
    return PTPContainerFormat::Describe("PTPOperationResponse", this, "responseCode", header,
                                        mPrivateData->parameters().data());
}
