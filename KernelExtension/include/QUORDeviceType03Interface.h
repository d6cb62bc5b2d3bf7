/*
 * Fixes the binary contract between a process and the user client: selector numbers, transfer
 * directions and packed structures whose fields are read in place. A caller first has a staging
 * buffer made and gets a handle for it, then moves data in pieces that name this handle, an offset
 * and a length. Command structures either start with a command_descriptor or, in
 * DATAS_APP_TO_KERNEL, carry the same fields packed tighter together with a handle. The assertions
 * at the end pin sizes and offsets, so an edit that shifts a pinned field stops the build instead
 * of breaking callers.
 */
#pragma once

// The user-client interface of the kernel extension: its selectors and the structures that
// cross it, byte for byte (packed, little-endian).

#include "IOReturn.h"

#include <cstddef>
#include <cstdint>

// Fields are used without byte swapping, so a big-endian build would misread lengths, offsets and
// handles.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the interface's integers are little-endian in memory");

// Malformed external-method arguments, or a buffer handle that is not in the client's table.
constexpr IOReturn kQUORReturnBadArgument = 0xE0000001;

// A selector's value is also its index in the client's sMethods table, so the two must stay in the
// same order; renumbering would send existing callers to another method.
enum QUORSelector : std::uint32_t {
    kQUOROpenUserClient = 0,
    kQUORCloseUserClient = 1,
    kQUORExecSCSIOldCompatible = 2,
    kQUORExecSendData = 3,
    kQUORPrepareMemoryBlock = 4,
    kQUORFillData = 5,
    kQUORSendMemoryBlock = 6,
    kQUORExecSCSIRegisterMac = 7,
    kQUORExecSendData2 = 8,
    kQUORExecSCSIEPO = 9,
    kQUORSendMemoryBlockEPO = 10,
    kQUORExecScsiVexa = 11,
    kQUORPrepareMemoryBlockVexa = 12,
    kQUORFillDataA2K = 13,
    kQUORFillDataK2A = 14,
    // The count of the selectors above, 0 to 14. It sizes sMethods and is the bound externalMethod
    // checks before indexing.
    kQUORNumberOfMethods = 15,
};

// Data directions of a command block.
enum : std::uint8_t {
    kQUORDirectionNone = 0,
    kQUORDirectionHostToDevice = 1,
    kQUORDirectionDeviceToHost = 2,
};

// The largest piece one selector-13 or selector-14 call moves.
constexpr std::uint32_t kQUORBufferPieceSize = 2048;

#pragma pack(push, 1)

// cdbLength says how many of the 16 bytes are sent. The reserved bytes put timeout at offset 24
// and round the size up to 32.
struct command_descriptor {
    std::uint8_t cdb[16];
    std::uint32_t cdbLength;
    std::uint8_t direction;
    std::uint8_t reserved1[3];
    std::uint32_t timeout;
    std::uint8_t reserved2[4];
};

// Has no reserved bytes, unlike command_descriptor: timeout follows direction directly at offset
// 21 and bufferHandle sits at 25. These unaligned places depend on the packing; 16 + 4 + 1 + 4 + 8
// + 4 gives 37 bytes.
struct DATAS_APP_TO_KERNEL {
    std::uint8_t cdb[16];
    std::uint32_t cdbLength;
    std::uint8_t direction;
    std::uint32_t timeout;
    std::uint64_t bufferHandle;
    std::uint32_t transferLength;
};

// result tells how the command ended, separately from the method's own return value: execSCSIVexa
// returns success once a task ran, even when result holds an error.
struct DATAS_KERNEL_TO_APP {
    std::uint32_t result;
    std::uint32_t sense;
    std::uint64_t bufferHandle;
};

// Serves as request and reply at once. FillDataA2K takes length bytes from data, FillDataK2A fills
// data and sets length, and both advance offset so that the block can go back for the next piece.
struct DATAS_BUFFER_DATA {
    std::uint64_t bufferHandle;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t data[kQUORBufferPieceSize];
};

struct SCSI_COMMAND_DESC {
    command_descriptor descriptor;
    std::uint8_t data[96];
};

struct SCSI_COMMAND_DESC_SENDDATA {
    command_descriptor descriptor;
    std::uint8_t data[4040];
};

struct SCSI_COMMAND_DESC_MEMORYBLOCK {
    command_descriptor descriptor;
    std::uint32_t length;
    std::uint8_t reserved[4];
    std::uint64_t address;
};
using SCSI_COMMAND_DESC_MEMORYBLOCK_EPO = SCSI_COMMAND_DESC_MEMORYBLOCK;

struct SCSI_COMMAND_DESC2 {
    command_descriptor descriptor;
    std::uint8_t data[16];
};

struct tagSCSI_COMMAND_DESC_SENDDATA2 {
    command_descriptor descriptor;
    std::uint8_t data[4016];
};

struct SCSI_COMMAND_DESC_EPO {
    command_descriptor descriptor;
    std::uint8_t data[80];
};

// initialData becomes the first 40 bytes of the new buffer, so a size below 40 is refused.
struct SCSI_MEMORY_BLOCK {
    std::uint8_t reserved1[8];
    std::uint32_t size;
    std::uint8_t reserved2[4];
    std::uint8_t initialData[40];
};

// The 20 bytes of fields before data leave room for a piece of at most 4004 bytes.
struct SCSI_FILL_DATA {
    std::uint64_t bufferHandle;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t data[4004];
};

// The head that selectors 4 and 5 fill in their 512-byte output.
struct SCSI_COMMAND_DATA {
    std::uint64_t bufferHandle;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t rest[492];
};

struct SCSI_COMMAND_DATA2 {
    std::uint8_t data[1024];
};

struct _SCSI_COMMAND_DATA_EPO {
    std::uint8_t data[512];
};

#pragma pack(pop)

static_assert(sizeof(command_descriptor) == 32);
static_assert(offsetof(command_descriptor, cdbLength) == 16);
static_assert(offsetof(command_descriptor, direction) == 20);
static_assert(offsetof(command_descriptor, timeout) == 24);

static_assert(sizeof(DATAS_APP_TO_KERNEL) == 37);
static_assert(offsetof(DATAS_APP_TO_KERNEL, cdbLength) == 16);
static_assert(offsetof(DATAS_APP_TO_KERNEL, direction) == 20);
static_assert(offsetof(DATAS_APP_TO_KERNEL, timeout) == 21);
static_assert(offsetof(DATAS_APP_TO_KERNEL, bufferHandle) == 25);
static_assert(offsetof(DATAS_APP_TO_KERNEL, transferLength) == 33);

static_assert(sizeof(DATAS_KERNEL_TO_APP) == 16);
static_assert(offsetof(DATAS_KERNEL_TO_APP, sense) == 4);
static_assert(offsetof(DATAS_KERNEL_TO_APP, bufferHandle) == 8);

static_assert(sizeof(DATAS_BUFFER_DATA) == 2068);
static_assert(offsetof(DATAS_BUFFER_DATA, size) == 8);
static_assert(offsetof(DATAS_BUFFER_DATA, offset) == 12);
static_assert(offsetof(DATAS_BUFFER_DATA, length) == 16);
static_assert(offsetof(DATAS_BUFFER_DATA, data) == 20);

// Sizes from here build on the 32-byte descriptor, for example 32 + 96 = 128 and 32 + 4040 = 4072.
static_assert(sizeof(SCSI_COMMAND_DESC) == 128);
static_assert(sizeof(SCSI_COMMAND_DESC_SENDDATA) == 4072);
static_assert(sizeof(SCSI_COMMAND_DESC_MEMORYBLOCK) == 48);
static_assert(offsetof(SCSI_COMMAND_DESC_MEMORYBLOCK, length) == 32);
static_assert(offsetof(SCSI_COMMAND_DESC_MEMORYBLOCK, address) == 40);
static_assert(sizeof(SCSI_COMMAND_DESC2) == 48);
static_assert(sizeof(tagSCSI_COMMAND_DESC_SENDDATA2) == 4048);
static_assert(sizeof(SCSI_COMMAND_DESC_EPO) == 112);
static_assert(sizeof(SCSI_MEMORY_BLOCK) == 56);
static_assert(offsetof(SCSI_MEMORY_BLOCK, size) == 8);
static_assert(offsetof(SCSI_MEMORY_BLOCK, initialData) == 16);
static_assert(sizeof(SCSI_FILL_DATA) == 4024);
static_assert(offsetof(SCSI_FILL_DATA, data) == 20);
static_assert(sizeof(SCSI_COMMAND_DATA) == 512);
static_assert(sizeof(SCSI_COMMAND_DATA2) == 1024);
static_assert(sizeof(_SCSI_COMMAND_DATA_EPO) == 512);
