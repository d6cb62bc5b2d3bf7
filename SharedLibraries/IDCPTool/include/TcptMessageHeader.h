/*
 * Puts TCPT names on the shared header template: the setters and getters forward to the base, and
 * the class adds no fields.
 */
#pragma once

#include <cstdint>

#include "IdcpMessageHeader.h"

// The header of a TCPT message.
class TcptMessageHeader : public IdcpMessageHeader<TcptFamily> {
public:
    static constexpr std::uint16_t SUPPORTED_TCPT_VERSION = TcptFamily::kSupportedVersion;

    TcptMessageHeader() = default;
    // IIDCPObject is a virtual base, so the most derived class constructs it;
    // IdcpMessageHeader(other) copies the header.
    TcptMessageHeader(const TcptMessageHeader& other) : IIDCPObject(), IdcpMessageHeader(other) {}
    TcptMessageHeader& operator=(const TcptMessageHeader& other) = default;

    void SetTcptVersion(std::uint16_t version) { setVersion(version); }
    void SetTcptCommandType(std::uint32_t commandType) { setCommandType(commandType); }

    std::uint16_t GetTcptVersion() const { return version(); }
    TcptCommandType GetTcptCommandType() const { return commandType(); }
};
