// The selectors that make, fill and read staging buffers.

#include "RYXDeviceType00Client.h"

#include "StagingBufferTable.h"

#include <algorithm>

using Client = com_quor_driver_dodudaDeviceInfo00UserClient;

namespace {

// Taken from the structures, so the limits follow the interface: 40 and 4004 bytes.
constexpr std::uint32_t kMemoryBlockInitialSize = sizeof(SCSI_MEMORY_BLOCK::initialData);
constexpr std::uint32_t kFillDataPieceSize = sizeof(SCSI_FILL_DATA::data);

// Whether [offset, offset + length) lies inside the buffer, without overflow.
bool FitsIn(const IOBufferMemoryDescriptor& buffer, std::uint64_t offset, std::uint64_t length) {
    // The offset is tested first so that the subtraction cannot wrap. With a capacity of 4096 and
    // an offset of 4000, 96 bytes are left and a length of 100 is refused; offset 4096 with length
    // 0 fits.
    return offset <= buffer.getCapacity() && length <= buffer.getCapacity() - offset;
}

// One prepared transfer between the buffer and a caller's piece; false when fewer bytes
// moved than asked for.
template <class Move>
IOReturn Transfer(IOBufferMemoryDescriptor& buffer, IOByteCount length, Move move) {
    const IOReturn prepared = buffer.prepare(kIODirectionOutIn);
    if (prepared != kIOReturnSuccess)
        return prepared;
    const IOByteCount moved = move();
    // Completes before the count is judged, so a short move does not leave the buffer prepared.
    buffer.complete(kIODirectionOutIn);
    return moved == length ? kIOReturnSuccess : kIOReturnError;
}

} // namespace

IOReturn Client::prepareMemoryBlock(const SCSI_MEMORY_BLOCK* in, SCSI_COMMAND_DATA* out) {
    // The initial bytes are written at the start: a smaller buffer cannot hold them.
    if (in->size < kMemoryBlockInitialSize)
        return kQUORReturnBadArgument;
    // The table applies the client's buffer limits; a null result is reported as a bad argument.
    const auto buffer = buffers_->Make(in->size, kIOMemoryPhysicallyContiguous);
    if (buffer == nullptr)
        return kQUORReturnBadArgument;
    // Filled before it is entered, so no other thread can find the buffer by handle without its
    // initial bytes.
    buffer->writeBytes(0, in->initialData, kMemoryBlockInitialSize);
    const std::uint64_t handle = buffers_->Enter(buffer);
    // Handle 0 means the buffer was not entered, so it can never name one.
    if (handle == 0)
        return kQUORReturnBadArgument;
    out->bufferHandle = handle;
    out->size = in->size;
    // The next free position: the first fillData piece continues at 40.
    out->offset = kMemoryBlockInitialSize;
    return kIOReturnSuccess;
}

IOReturn Client::fillData(const SCSI_FILL_DATA* in, SCSI_COMMAND_DATA* out) {
    const auto buffer = buffers_->Find(in->bufferHandle);
    if (buffer == nullptr)
        return kQUORReturnBadArgument;
    // A piece may also rewrite bytes already there; only its size and the buffer's capacity limit
    // it.
    if (in->length > kFillDataPieceSize || !FitsIn(*buffer, in->offset, in->length))
        return kIOReturnError;
    const IOReturn result = Transfer(
        *buffer, in->length, [&] { return buffer->writeBytes(in->offset, in->data, in->length); });
    if (result != kIOReturnSuccess)
        return result;
    out->bufferHandle = in->bufferHandle;
    // The caller's size is echoed and plays no part in the bounds check.
    out->size = in->size;
    // After a full piece at offset 40 this is 40 + 4004 = 4044, ready for the next request.
    out->offset = in->offset + in->length;
    out->length = 0;
    return kIOReturnSuccess;
}

IOReturn Client::PrepareMemoryBlockVexa(std::uint32_t capacity, DATAS_BUFFER_DATA* out) {
    const auto buffer = buffers_->Make(capacity, kIOMemoryKernelUserShared);
    if (buffer == nullptr)
        return kQUORReturnBadArgument;
    const IOReturn prepared = buffer->prepare(kIODirectionOutIn);
    // This trial shows that the buffer can be prepared before a handle is given out. It is
    // completed at once because later transfers prepare it again themselves.
    if (prepared != kIOReturnSuccess)
        return prepared;
    buffer->complete(kIODirectionOutIn);
    const std::uint64_t handle = buffers_->Enter(buffer);
    if (handle == 0)
        return kQUORReturnBadArgument;
    out->bufferHandle = handle;
    out->size = capacity;
    out->offset = 0;
    out->length = 0;
    return kIOReturnSuccess;
}

// Request and reply are the same block, so fields are changed only after the bytes have moved; on
// an error the caller can repeat it as it stands.
IOReturn Client::FillDataA2K(DATAS_BUFFER_DATA* block) {
    const auto buffer = buffers_->Find(block->bufferHandle);
    if (buffer == nullptr)
        return kQUORReturnBadArgument;
    if (block->length > kQUORBufferPieceSize || !FitsIn(*buffer, block->offset, block->length))
        return kIOReturnError;
    const IOReturn result = Transfer(*buffer, block->length, [&] {
        return buffer->writeBytes(block->offset, block->data, block->length);
    });
    if (result != kIOReturnSuccess)
        return result;
    block->offset += block->length;
    return kIOReturnSuccess;
}

// Reads one piece from the caller's offset and lets the buffer go once the end is reached. The
// caller's length is ignored on the way in and overwritten with the bytes delivered.
IOReturn Client::FillDataK2A(DATAS_BUFFER_DATA* block) {
    const auto buffer = buffers_->Find(block->bufferHandle);
    if (buffer == nullptr)
        return kQUORReturnBadArgument;
    // The buffer's own capacity bounds the read, whatever size the caller's block claims.
    const IOByteCount capacity = buffer->getCapacity();
    if (block->offset > capacity)
        return kIOReturnError;
    // A 5000-byte buffer read from offset 0 yields pieces of 2048, 2048 and 904 bytes. The minimum
    // is at most 2048, so the narrowing cast loses nothing.
    const auto length = static_cast<std::uint32_t>(
        std::min<IOByteCount>(capacity - block->offset, kQUORBufferPieceSize));
    const IOReturn result = Transfer(
        *buffer, length, [&] { return buffer->readBytes(block->offset, block->data, length); });
    if (result != kIOReturnSuccess)
        return result;
    block->offset += length;
    block->length = length;
    // Only the end position is checked, not whether earlier pieces were read, so callers must read
    // in ascending order. The zeroed handle tells them that the buffer is gone.
    if (block->offset >= capacity) {
        buffers_->Release(block->bufferHandle);
        block->bufferHandle = 0;
    }
    return kIOReturnSuccess;
}
