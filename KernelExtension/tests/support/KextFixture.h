#pragma once

#include "IOKitUser.h"
#include "IOLog.h"
#include "IORegistry.h"
#include "IOSCSIPeripheralDeviceNub.h"
#include "QUORDeviceType03Interface.h"
#include "RYXDeviceType00.h"
#include "ScriptedScsiDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

// A registry with the system's type-00 driver and the kernel extension's personality, one
// camera nub of the maker on a scripted device, and connections opened the way a process
// opens them.
class KextFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers a nub with these INQUIRY texts (no property when absent) on the fixture's
    // device; returns the driver that took it.
    std::shared_ptr<IOService> AttachNub(const std::optional<const char*>& vendor,
                                         const std::optional<const char*>& product);

    io_connect_t OpenConnection();
    // A connection whose client holds the driver (selector 0 done).
    io_connect_t OpenedClient();

    // One call with exactly the given sizes; the output size that came back lands in outSize.
    IOReturn Call(io_connect_t connection, std::uint32_t selector,
                  const std::vector<std::uint64_t>& scalars, const void* in, std::size_t inSize,
                  void* out, std::size_t* outSize);
    template <class In, class Out>
    IOReturn CallStruct(io_connect_t connection, std::uint32_t selector, const In& in, Out* out) {
        std::size_t outSize = sizeof(Out);
        return Call(connection, selector, {}, &in, sizeof(In), out, &outSize);
    }

    IOReturn Prepare(io_connect_t connection, std::uint64_t capacity, DATAS_BUFFER_DATA* out);
    // Sends the piece with the block and takes the returned block over it on success.
    IOReturn Fill(io_connect_t connection, DATAS_BUFFER_DATA* block,
                  const std::vector<std::uint8_t>& piece);
    IOReturn Read(io_connect_t connection, DATAS_BUFFER_DATA* block);
    IOReturn Exec(io_connect_t connection, const DATAS_APP_TO_KERNEL& in, DATAS_KERNEL_TO_APP* out);
    // A staging buffer holding these bytes, filled in pieces as the library does.
    std::uint64_t StagedBuffer(io_connect_t connection, const std::vector<std::uint8_t>& bytes);

    static DATAS_APP_TO_KERNEL Command(const std::vector<std::uint8_t>& cdb, std::uint8_t direction,
                                       std::uint64_t handle = 0, std::uint32_t transferLength = 0,
                                       std::uint32_t timeout = 10000);
    // The mode-switch command block: 7A 05 and ten zeros.
    static std::vector<std::uint8_t> ModeSwitchCdb();

    // Keeps the clients' start lines out of the test output.
    IOLogCapture quietLog_;
    const std::shared_ptr<ScriptedScsiDevice> device_ = std::make_shared<ScriptedScsiDevice>();
    IORegistry registry_;
    std::shared_ptr<IOSCSIPeripheralDeviceNub> nub_;
    std::shared_ptr<com_quor_driver_dodudaDeviceInfo00> driver_;
    io_service_t service_ = IO_OBJECT_NULL;

private:
    std::vector<io_connect_t> connections_;
    std::vector<std::shared_ptr<IOSCSIPeripheralDeviceNub>> nubs_;
};
