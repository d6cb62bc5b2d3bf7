#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The two wrappers of USB mass-storage Bulk-Only Transport, little-endian on the wire.
constexpr std::uint32_t kCommandBlockWrapperSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kCommandStatusWrapperSignature = 0x53425355; // "USBS"
constexpr std::size_t kCommandBlockWrapperSize = 31;
constexpr std::size_t kCommandStatusWrapperSize = 13;
constexpr std::uint8_t kCommandBlockWrapperFlagDataIn = 0x80;

enum CommandStatus : std::uint8_t {
    kCommandStatusPassed = 0,
    kCommandStatusFailed = 1,
    kCommandStatusPhaseError = 2,
};

struct CommandBlockWrapper {
    std::uint32_t tag = 0;
    std::uint32_t dataTransferLength = 0;
    std::uint8_t flags = 0;
    std::uint8_t lun = 0;
    // 1 to 16 bytes.
    std::vector<std::uint8_t> commandBlock;
};

struct CommandStatusWrapper {
    std::uint32_t signature = 0;
    std::uint32_t tag = 0;
    std::uint32_t dataResidue = 0;
    std::uint8_t status = 0;
};

std::array<std::uint8_t, kCommandBlockWrapperSize>
EncodeCommandBlockWrapper(const CommandBlockWrapper& wrapper);
// Nothing unless exactly 31 bytes with the signature and a command block of 1 to 16 bytes.
std::optional<CommandBlockWrapper> DecodeCommandBlockWrapper(const std::uint8_t* bytes,
                                                             std::size_t size);

std::array<std::uint8_t, kCommandStatusWrapperSize>
EncodeCommandStatusWrapper(const CommandStatusWrapper& wrapper);
// Nothing unless exactly 13 bytes; the signature and tag are for the caller to judge.
std::optional<CommandStatusWrapper> DecodeCommandStatusWrapper(const std::uint8_t* bytes,
                                                               std::size_t size);
