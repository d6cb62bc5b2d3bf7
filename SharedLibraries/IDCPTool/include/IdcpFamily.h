/*
 * Supplies compile-time settings to the header and frame templates, which take one of these
 * structs as their Family argument and so share one implementation for both protocols. The structs
 * hold no state and need no objects. Their members must keep the same names in both, since a
 * template finds them by name.
 */
#pragma once

#include <cstdint>

#include "IdcpCommandTypes.h"
#include "IdcpProtocol.h"

// What tells the IDBP and the TCPT framing apart: the protocol, its one version, the range
// of its command types and the texts of its log lines and failures.
struct IdbpFamily {
    using CommandType = IdbpCommandType;
    static constexpr ProtocolType kProtocol = PROTOCOL_TYPE_IDBP;
    static constexpr std::uint16_t kSupportedVersion = 1;
    // Both bounds are themselves command types, so a range check has to include them; a type added
    // outside them needs the bound moved.
    static constexpr std::uint32_t kFirstCommandType = IDBP_COMMAND_TYPE_PROXY_HELLO;
    static constexpr std::uint32_t kLastCommandType = IDBP_COMMAND_TYPE_BYE;
    static constexpr CommandType kInvalidCommandType = IDBP_COMMAND_TYPE_INVALID;
    // A reserved field that comes too short is kept as it came.
    static constexpr bool kKeepsShortReserved = true;
    // Static constexpr members are implicitly inline, so these arrays can be passed by address
    // without a definition elsewhere.
    static constexpr char kUnknownVersion[] = "Unknown IDBPVersion is detected. (%d)";
    static constexpr char kUnknownCommandType[] = "Unknown IDBPCommand is detected.(%d)";
    // The expected length is filled in first, then the actual one, the reverse of the length
    // builders of the exceptions.
    static constexpr char kReservedTooShort[] =
        "IDBP Reserved Field is too short(ExpectedLength=%d, ActualLength=%d)";
    static constexpr char kReservedTooLong[] =
        "IDBP Reserved Field is too long(ExpectedLength=%d, ActualLength=%d)";
    static constexpr char kCommandTypeField[] = "IDBP command type";
    static constexpr char kHeaderAlreadyRead[] = "IDBP already get header.";
};

struct TcptFamily {
    using CommandType = TcptCommandType;
    static constexpr ProtocolType kProtocol = PROTOCOL_TYPE_TCPT;
    static constexpr std::uint16_t kSupportedVersion = 1;
    static constexpr std::uint32_t kFirstCommandType = TCPT_COMMAND_TYPE_CONNECT;
    static constexpr std::uint32_t kLastCommandType = TCPT_COMMAND_TYPE_NOTIFY;
    static constexpr CommandType kInvalidCommandType = TCPT_COMMAND_TYPE_INVALID;
    // Unlike IDBP, a field of, say, 4 bytes instead of 6 is not kept as it came.
    static constexpr bool kKeepsShortReserved = false;
    static constexpr char kUnknownVersion[] = "Unknown TCPTVersion is detected. (%d)";
    static constexpr char kUnknownCommandType[] = "Unknown TCPTCommandType is detected.(%d)";
    static constexpr char kReservedTooShort[] =
        "TCPT Header Reserved field is too short(ExpectedLength=%d, ActualLength=%d)";
    static constexpr char kReservedTooLong[] =
        "TCPT Header Reserved field is too long(ExpectedLength=%d, ActualLength=%d)";
    static constexpr char kCommandTypeField[] = "TCPT command type";
    static constexpr char kHeaderAlreadyRead[] = "TCPT Already Get Header.";
};
