/*
 * Builds test input as raw bytes: command containers through PTPOperationRequest, or by hand when
 * that refuses the parameter count, and a mostly zero ObjectInfo block.
 */
#include "PtpCommands.h"

#include "PTPOperationRequest.h"
#include "UsbByteOrder.h"

std::vector<std::uint8_t> PtpCommand(std::uint16_t operation,
                                     const std::vector<std::uint32_t>& parameters) {
    PTPOperationRequest request;
    request.setOperationCode(operation);
    if (!request.setNumberOfParameters(static_cast<std::uint16_t>(parameters.size()))) {
        // Six or more: written by hand, for the tests of what the stand-in refuses.
        std::vector<std::uint8_t> bytes(12 + 4 * parameters.size());
        // Only the length reflects the parameters: six give 12 + 4 * 6 = 36 bytes, and everything
        // from byte 8 on stays zero.
        Usb::PutLe32(&bytes[0], static_cast<std::uint32_t>(bytes.size()));
        Usb::PutLe16(&bytes[4], 1);
        Usb::PutLe16(&bytes[6], operation);
        return bytes;
    }
    void (PTPOperationRequest::*const setters[])(std::uint32_t) = {
        &PTPOperationRequest::setParameter1, &PTPOperationRequest::setParameter2,
        &PTPOperationRequest::setParameter3, &PTPOperationRequest::setParameter4,
        &PTPOperationRequest::setParameter5};
    // A count the request refused has returned above, so i stays inside the five setters.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        (request.*setters[i])(parameters[i]);
    }
    return request.commandBuffer();
}

std::vector<std::uint8_t> MessageObjectInfo(std::uint32_t length) {
    std::vector<std::uint8_t> info(60, 0);
    Usb::PutLe16(&info[4], 0xB481);
    Usb::PutLe32(&info[8], length);
    info[52] = 2;
    info[53] = 0x41;
    return info;
}
