/*
 * Sends a SCSI command to the driver's user client, staging its data first if there is any. The
 * kernel buffer is linked to the command only by the handle that StageData returns.
 */
#include "ScsiCommandCalls.h"

#include <algorithm>
#include <cstring>

namespace {

// `outSize` goes in as the room available and comes back as the size answered, so a short answer
// counts as failure.
template <class In, class Out>
bool CallStruct(io_connect_t connection, std::uint32_t selector, const In& in, Out* out) {
    std::size_t outSize = sizeof(Out);
    return IOConnectCallStructMethod(connection, selector, &in, sizeof(In), out, &outSize) ==
               kIOReturnSuccess &&
           outSize == sizeof(Out);
}

// The staging buffer's handle once every piece is in it, or 0.
std::uint64_t StageData(io_connect_t connection, const std::vector<unsigned char>& data) {
    // The total size is announced up front, before the first piece is sent.
    const std::uint64_t capacity = data.size();
    DATAS_BUFFER_DATA block{};
    std::size_t outSize = sizeof(block);
    if (IOConnectCallMethod(connection, kQUORPrepareMemoryBlockVexa, &capacity, 1, nullptr, 0,
                            nullptr, nullptr, &block, &outSize) != kIOReturnSuccess ||
        outSize != sizeof(block))
        return 0;
    for (std::size_t sent = 0; sent < data.size();) {
        // Data of two full pieces plus 10 bytes takes three calls, the last with length 10.
        const std::size_t piece = std::min<std::size_t>(data.size() - sent, kQUORBufferPieceSize);
        std::memcpy(block.data, data.data() + sent, piece);
        block.length = static_cast<std::uint32_t>(piece);
        // The kernel answers with the block advanced to the next offset.
        DATAS_BUFFER_DATA advanced{};
        if (!CallStruct(connection, kQUORFillDataA2K, block, &advanced))
            return 0;
        // The next piece must go out in the returned block, which carries the new offset.
        block = advanced;
        sent += piece;
    }
    return block.bufferHandle;
}

} // namespace

bool CallScsiCommand(io_connect_t connection, DATAS_APP_TO_KERNEL command,
                     const std::vector<unsigned char>* data, DATAS_KERNEL_TO_APP* reply) {
    if (data != nullptr && !data->empty()) {
        // `command` is a copy, so the caller's block keeps its own handle value.
        command.bufferHandle = StageData(connection, *data);
        if (command.bufferHandle == 0)
            return false;
    }
    return CallStruct(connection, kQUORExecScsiVexa, command, reply);
}
