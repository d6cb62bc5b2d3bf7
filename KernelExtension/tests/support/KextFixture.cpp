/*
 * Attaches a nub to a registry holding two driver personalities, then talks to the driver that
 * matched through user-client connections. SetUp has to succeed first, because connections open on
 * the service handle it stores. The request helpers all go through Call, and the block helpers
 * hand one DATAS_BUFFER_DATA along: Prepare produces it, then Fill and Read replace it with the
 * returned one on success. Opened connections and attached nubs are recorded for TearDown to
 * release.
 */
#include "KextFixture.h"

#include "IOSCSIPeripheralDeviceType00.h"
#include "QUORDeviceType03.h"

#include <algorithm>
#include <cstring>

void KextFixture::SetUp() {
    // Both personalities are registered before the nub, so that matching has the two to choose
    // from when the nub appears.
    registry_.addPersonality(IOSCSIPeripheralDeviceType00::SystemPersonality());
    QUORDeviceType03::RegisterPersonality(registry_);
    // The cast gives null both when nothing took the nub and when another driver did, so one
    // assertion covers both.
    driver_ = std::dynamic_pointer_cast<com_quor_driver_dodudaDeviceInfo00>(
        AttachNub("QUOR", "DSC-RX Camera"));
    ASSERT_NE(driver_, nullptr);
    // AttachNub returns the driver, so the nub is picked up from the end of the list it was just
    // added to.
    nub_ = nubs_.back();
    service_ = IOObjectHandleFor(driver_);
}

void KextFixture::TearDown() {
    // Connections close while the driver behind them is still attached; the nubs end after that.
    for (const io_connect_t connection : connections_)
        IOServiceClose(connection);
    for (const auto& nub : nubs_)
        nub->terminate();
    // A fatal failure in SetUp still leads to TearDown, with this handle not yet set.
    if (service_ != IO_OBJECT_NULL)
        IOObjectRelease(service_);
}

std::shared_ptr<IOService> KextFixture::AttachNub(const std::optional<const char*>& vendor,
                                                  const std::optional<const char*>& product) {
    auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(device_);
    if (vendor)
        nub->setProperty("Vendor Identification", *vendor);
    if (product)
        nub->setProperty("Product Identification", *product);
    nub->setProperty("Peripheral Device Type", 0, 8);
    // Recorded before matching, so a nub that no driver takes is terminated in TearDown as well.
    nubs_.push_back(nub);
    return registry_.registerService(nub, registry_.getRoot());
}

io_connect_t KextFixture::OpenConnection() {
    io_connect_t connection = IO_OBJECT_NULL;
    // EXPECT instead of ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(IOServiceOpen(service_, mach_task_self(), 0, &connection), kIOReturnSuccess);
    connections_.push_back(connection);
    return connection;
}

io_connect_t KextFixture::OpenedClient() {
    const io_connect_t connection = OpenConnection();
    std::size_t none = 0;
    EXPECT_EQ(Call(connection, kQUOROpenUserClient, {}, nullptr, 0, nullptr, &none),
              kIOReturnSuccess);
    return connection;
}

IOReturn KextFixture::Call(io_connect_t connection, std::uint32_t selector,
                           const std::vector<std::uint64_t>& scalars, const void* in,
                           std::size_t inSize, void* out, std::size_t* outSize) {
    // The two nulls after the input structure decline scalar outputs. outSize goes in as the room
    // at out and comes back as the size returned.
    return IOConnectCallMethod(connection, selector, scalars.data(),
                               static_cast<std::uint32_t>(scalars.size()), in, inSize, nullptr,
                               nullptr, out, outSize);
}

IOReturn KextFixture::Prepare(io_connect_t connection, std::uint64_t capacity,
                              DATAS_BUFFER_DATA* out) {
    std::size_t outSize = sizeof *out;
    return Call(connection, kQUORPrepareMemoryBlockVexa, {capacity}, nullptr, 0, out, &outSize);
}

IOReturn KextFixture::Fill(io_connect_t connection, DATAS_BUFFER_DATA* block,
                           const std::vector<std::uint8_t>& piece) {
    // The request is built in a copy, so the caller's block stays as it was when the call fails.
    DATAS_BUFFER_DATA in = *block;
    std::memcpy(in.data, piece.data(), std::min(piece.size(), sizeof in.data));
    // The length is that of the whole piece, even where the copy above was cut to the array.
    in.length = static_cast<std::uint32_t>(piece.size());
    DATAS_BUFFER_DATA out{};
    const IOReturn result = CallStruct(connection, kQUORFillDataA2K, in, &out);
    if (result == kIOReturnSuccess)
        *block = out;
    return result;
}

IOReturn KextFixture::Read(io_connect_t connection, DATAS_BUFFER_DATA* block) {
    DATAS_BUFFER_DATA out{};
    const IOReturn result = CallStruct(connection, kQUORFillDataK2A, *block, &out);
    if (result == kIOReturnSuccess)
        *block = out;
    return result;
}

IOReturn KextFixture::Exec(io_connect_t connection, const DATAS_APP_TO_KERNEL& in,
                           DATAS_KERNEL_TO_APP* out) {
    return CallStruct(connection, kQUORExecScsiVexa, in, out);
}

// Two full pieces and one byte more take three Fill calls, the last with count 1. Empty input asks
// for capacity 0 and sends no piece. The handle comes from the block as last returned by the
// driver.
std::uint64_t KextFixture::StagedBuffer(io_connect_t connection,
                                        const std::vector<std::uint8_t>& bytes) {
    DATAS_BUFFER_DATA block{};
    EXPECT_EQ(Prepare(connection, bytes.size(), &block), kIOReturnSuccess);
    for (std::size_t sent = 0; sent < bytes.size();) {
        const std::size_t count = std::min<std::size_t>(bytes.size() - sent, kQUORBufferPieceSize);
        const std::vector<std::uint8_t> piece(bytes.begin() + sent, bytes.begin() + sent + count);
        EXPECT_EQ(Fill(connection, &block, piece), kIOReturnSuccess);
        sent += count;
    }
    return block.bufferHandle;
}

DATAS_APP_TO_KERNEL KextFixture::Command(const std::vector<std::uint8_t>& cdb,
                                         std::uint8_t direction, std::uint64_t handle,
                                         std::uint32_t transferLength, std::uint32_t timeout) {
    DATAS_APP_TO_KERNEL command{};
    std::memcpy(command.cdb, cdb.data(), std::min(cdb.size(), sizeof command.cdb));
    // As in Fill, an oversized command block is cut when copied but keeps its own size here.
    command.cdbLength = static_cast<std::uint32_t>(cdb.size());
    command.direction = direction;
    command.timeout = timeout;
    command.bufferHandle = handle;
    command.transferLength = transferLength;
    return command;
}

std::vector<std::uint8_t> KextFixture::ModeSwitchCdb() {
    std::vector<std::uint8_t> cdb(12, 0);
    cdb[0] = 0x7A;
    cdb[1] = 0x05;
    return cdb;
}
