/*
 * Gives the shared header template public IDBP names by forwarding to its protected version and
 * command type accessors.
 */
#pragma once

#include <cstdint>

#include "IdcpMessageHeader.h"

// The header of an IDBP message.
class IdbpMessageHeader : public IdcpMessageHeader<IdbpFamily> {
public:
    IdbpMessageHeader() = default;
    // The virtual base is noncopyable, so it is built afresh here; a defaulted copy constructor
    // would be deleted.
    IdbpMessageHeader(const IdbpMessageHeader& other) : IIDCPObject(), IdcpMessageHeader(other) {}
    IdbpMessageHeader& operator=(const IdbpMessageHeader& other) = default;

    void SetIdbpVersion(std::uint16_t version) { setVersion(version); }
    void SetIdbpCommandType(std::uint32_t commandType) { setCommandType(commandType); }

    std::uint16_t GetIdbpVersion() const { return version(); }
    IdbpCommandType GetIdbpCommandType() const { return commandType(); }
};
