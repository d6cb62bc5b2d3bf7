/*
 * Tests how a process finds and inspects registry entries, using two simulated cameras on an
 * in-memory USB bus. The fixture installs the system and plugs the cameras in; Matching and Device
 * then look up entries by class or product identifier. Object handles collected on the way go into
 * held_ and are released when the test ends. The tests cover matching, walking below a device,
 * property search, unplugging, a device held by someone else, and requests through the device
 * interface.
 */
#include "IOKitUserRegistry.h"
#include "IOKitSystem.h"
#include "IOUSBLib.h"
#include "InMemoryUsbBackend.h"
#include "SimulatedCamera.h"
#include "UsbDescriptors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::CameraConfig;
using Simulator::CameraMode;

// The process's view of a registry whose USB devices are those of an in-memory bus: a
// camera in MTP mode and one in mass-storage mode, which the system's block-storage driver
// takes.
class IOKitUserRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system is built on the bus and installed before the cameras arrive, so they reach
        // the registry as devices plugged in later.
        system_ = std::make_shared<IOKitSystem>(bus_);
        IOKitSystem::Install(system_);
        mtpCamera_ = Plug("KXMTP", CameraMode::Mtp);
        storageCamera_ = Plug("KXMSC", CameraMode::MassStorage);
    }
    void TearDown() override {
        // Handles are released first, while the system is still installed. The cameras leave the
        // bus after it is gone.
        for (io_object_t object : held_)
            IOObjectRelease(object);
        IOKitSystem::Install(nullptr);
        system_.reset();
        mtpCamera_->Unplug();
        storageCamera_->Unplug();
    }

    std::shared_ptr<Simulator::SimulatedCamera> Plug(const std::string& serial, CameraMode mode) {
        CameraConfig config;
        config.serialNumber = serial;
        config.mode = mode;
        auto camera = Simulator::SimulatedCamera::Create(config, trace_);
        camera->PlugInto(bus_);
        return camera;
    }

    // Every object an iterator hands out, kept until the end of the test.
    std::vector<io_object_t> Drain(io_iterator_t iterator) {
        std::vector<io_object_t> objects;
        // IO_OBJECT_NULL marks the end, so an iterator that has been drained must be reset before
        // it gives entries again.
        for (io_object_t object = IOIteratorNext(iterator); object != IO_OBJECT_NULL;
             object = IOIteratorNext(iterator)) {
            objects.push_back(object);
            held_.push_back(object);
        }
        return objects;
    }
    std::vector<io_object_t> Matching(const char* className) {
        io_iterator_t iterator = IO_OBJECT_NULL;
        EXPECT_EQ(IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching(className),
                                               &iterator),
                  kIOReturnSuccess);
        // The iterator is an object with a handle of its own and needs a release like the entries
        // it returns.
        held_.push_back(iterator);
        return Drain(iterator);
    }
    // The USB device entry of the camera with this product identifier.
    io_service_t Device(std::uint16_t productId) {
        // Each USB device is asked for its product identifier through a plug-in that lives for one
        // pass of the loop. The returned handle stays valid after that, because Matching has put
        // it in held_. Without a match the result is IO_OBJECT_NULL.
        for (io_service_t service : Matching("IOUSBHostDevice")) {
            std::unique_ptr<IOCFPlugInInterface> plugIn;
            EXPECT_EQ(IOCreatePlugInInterfaceForService(
                          service, IOUSBPlugInType::kIOUSBDeviceUserClientType, &plugIn),
                      kIOReturnSuccess);
            std::uint16_t product = 0;
            plugIn->QueryInterface(IOUSBInterfaceId::kIOUSBDeviceInterfaceID182)
                ->GetDeviceProduct(&product);
            if (product == productId)
                return service;
        }
        return IO_OBJECT_NULL;
    }

    const std::shared_ptr<Simulator::SimTrace> trace_ = std::make_shared<Simulator::SimTrace>();
    // Declared before the cameras and the system, so it is destroyed after them.
    Usb::InMemoryUsbBackend bus_;
    std::shared_ptr<IOKitSystem> system_;
    std::shared_ptr<Simulator::SimulatedCamera> mtpCamera_;
    std::shared_ptr<Simulator::SimulatedCamera> storageCamera_;
    std::vector<io_object_t> held_;
};

struct MatchCase {
    const char* className;
    std::size_t count;
};

class MatchingTest : public IOKitUserRegistryTest,
                     public ::testing::WithParamInterface<MatchCase> {};

// Both cameras answer to the two USB device names, giving 2. The SCSI and media entries exist for
// the mass-storage camera alone, giving 1, and OSString names a class that is no service, giving
// 0.
TEST_P(MatchingTest, ServicesAreMatchedByTheirClassOrABaseClass) {
    EXPECT_EQ(Matching(GetParam().className).size(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Classes, MatchingTest,
                         ::testing::Values(MatchCase{"IOUSBHostDevice", 2},
                                           MatchCase{"IOUSBDevice", 2},
                                           MatchCase{"IOSCSIPeripheralDeviceNub", 1},
                                           MatchCase{"IOSCSIPeripheralDeviceType00", 1},
                                           MatchCase{"IOMedia", 1}, MatchCase{"OSString", 0}),
                         [](const auto& info) { return std::string(info.param.className); });

TEST_F(IOKitUserRegistryTest, EntriesBelowADeviceComeChildrenFirstOrAllTheWayDown) {
    const io_service_t device = Device(storageCamera_->Config().massStorageProductId);
    ASSERT_NE(device, IO_OBJECT_NULL);
    io_iterator_t children = IO_OBJECT_NULL;
    // Without options the iterator stops at the direct children, here the one interface.
    ASSERT_EQ(IORegistryEntryCreateIterator(device, kIOServicePlane, 0, &children),
              kIOReturnSuccess);
    held_.push_back(children);
    const auto direct = Drain(children);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_TRUE(IOObjectConformsTo(direct[0], "IOUSBHostInterface"));

    io_iterator_t below = IO_OBJECT_NULL;
    ASSERT_EQ(IORegistryEntryCreateIterator(device, kIOServicePlane, kIORegistryIterateRecursively,
                                            &below),
              kIOReturnSuccess);
    held_.push_back(below);
    std::vector<std::string> classes;
    for (io_object_t entry : Drain(below)) {
        // An entry adds the names it conforms to, in the order the iterator returns it. The
        // expected list therefore checks the order as well: interface, nub, peripheral device,
        // then media, each parent before its child.
        for (const char* name : {"IOUSBHostInterface", "IOSCSIPeripheralDeviceNub",
                                 "IOSCSIPeripheralDeviceType00", "IOMedia"}) {
            if (IOObjectConformsTo(entry, name))
                classes.push_back(name);
        }
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"IOUSBHostInterface", "IOSCSIPeripheralDeviceNub",
                                                 "IOSCSIPeripheralDeviceType00", "IOMedia"}));
    EXPECT_TRUE(IOIteratorIsValid(below));
    // After a reset the same iterator must give all four entries again.
    IOIteratorReset(below);
    EXPECT_EQ(Drain(below).size(), 4u);

    // A plane other than the service plane is refused.
    EXPECT_EQ(IORegistryEntryCreateIterator(device, "IODeviceTree", 0, &below),
              kIOReturnBadArgument);
}

TEST_F(IOKitUserRegistryTest, TheBsdNameIsFoundBelowTheDeviceOnlyWhenSearchingDown) {
    const io_service_t device = Device(storageCamera_->Config().massStorageProductId);
    // The cast gives null for a property of another type, so the check below covers both presence
    // and type.
    const auto found = std::dynamic_pointer_cast<OSString>(IORegistryEntrySearchCFProperty(
        device, kIOServicePlane, "BSD Name", kIORegistryIterateRecursively));
    ASSERT_NE(found, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "disk" and leaves the number open.
    EXPECT_EQ(std::string(found->getCStringNoCopy()).rfind("disk", 0), 0u);
    // The name belongs to an entry further down. With no options the search looks at the device
    // alone and finds nothing.
    EXPECT_EQ(IORegistryEntrySearchCFProperty(device, kIOServicePlane, "BSD Name", 0), nullptr);
    EXPECT_EQ(IORegistryEntrySearchCFProperty(device, kIOServicePlane, "No Such Key",
                                              kIORegistryIterateRecursively),
              nullptr);
}

TEST_F(IOKitUserRegistryTest, ADeviceThatLeftTheBusIsTerminatedWithEverythingBelowIt) {
    ASSERT_EQ(Matching("IOMedia").size(), 1u);
    storageCamera_->Unplug();
    // The MTP camera is the one device left. The entries that stood below the storage camera must
    // go with it, not stay behind without a parent.
    EXPECT_EQ(Matching("IOUSBDevice").size(), 1u);
    EXPECT_TRUE(Matching("IOSCSIPeripheralDeviceNub").empty());
    EXPECT_TRUE(Matching("IOMedia").empty());
}

TEST_F(IOKitUserRegistryTest, AStorageDeviceHeldElsewhereGetsItsDiskOnceItIsFree) {
    storageCamera_->Unplug();
    ASSERT_TRUE(Matching("IOMedia").empty());
    storageCamera_->PlugInto(bus_);
    std::vector<Usb::UsbDeviceInfo> devices;
    // The device is opened straight from the bus, before the next registry query, so that query
    // finds it already held.
    ASSERT_EQ(bus_.ListDevices(devices), Usb::UsbResult::Success);
    std::unique_ptr<Usb::UsbDeviceHandle> elsewhere;
    for (const auto& device : devices) {
        if (device.serialNumber == "KXMSC") {
            ASSERT_EQ(bus_.Open(device.id, elsewhere), Usb::UsbResult::Success);
        }
    }
    ASSERT_NE(elsewhere, nullptr);
    // A held device is still listed, making 2, but the storage driver cannot take it and there is
    // no disk.
    EXPECT_EQ(Matching("IOUSBDevice").size(), 2u);
    EXPECT_TRUE(Matching("IOMedia").empty());
    // Dropping the handle frees the device. No replug follows, so the next query has to show that
    // the driver tries again.
    elsewhere.reset();
    EXPECT_EQ(Matching("IOMedia").size(), 1u);
}

// Nobody in the process holds the MTP camera: the request opens it for itself.
TEST_F(IOKitUserRegistryTest, TheDeviceInterfaceReadsIdentifiersAndAsksEndpointZero) {
    const io_service_t device = Device(mtpCamera_->Config().mtpProductId);
    ASSERT_NE(device, IO_OBJECT_NULL);
    std::unique_ptr<IOCFPlugInInterface> plugIn;
    ASSERT_EQ(IOCreatePlugInInterfaceForService(device, IOUSBPlugInType::kIOUSBDeviceUserClientType,
                                                &plugIn),
              kIOReturnSuccess);
    const auto interface = plugIn->QueryInterface(IOUSBInterfaceId::kIOUSBDeviceInterfaceID182);
    std::uint16_t vendor = 0;
    ASSERT_EQ(interface->GetDeviceVendor(&vendor), kIOReturnSuccess);
    EXPECT_EQ(vendor, mtpCamera_->Config().vendorId);
    std::uint8_t index = 0;
    ASSERT_EQ(interface->USBGetSerialNumberStringIndex(&index), kIOReturnSuccess);
    // Index 0 would mean that the device has no serial number string, and the request below would
    // then ask for something else.
    ASSERT_NE(index, 0);

    std::vector<std::uint8_t> bytes(256);
    IOUSBDevRequest request;
    request.requestType = Usb::kEndpointDirectionIn;
    request.request = Usb::kRequestGetDescriptor;
    // The descriptor type goes in the high byte and the string index in the low byte: type 3 with
    // index 2 gives 0x0302.
    request.value = static_cast<std::uint16_t>(Usb::kDescriptorString << 8 | index);
    request.index = Usb::kLanguageEnglishUs;
    request.length = 256;
    request.data = bytes.data();
    ASSERT_EQ(interface->DeviceRequest(&request), kIOReturnSuccess);
    std::string serial;
    // Parses lengthDone bytes, the part that arrived, rather than the 256 that were asked for.
    ASSERT_TRUE(Usb::ParseStringDescriptor(bytes.data(), request.lengthDone, serial));
    EXPECT_EQ(serial, "KXMTP");

    const io_service_t nub = Matching("IOSCSIPeripheralDeviceNub").front();
    // The nub is no USB device, so it has no such plug-in. plugIn still holds the earlier one,
    // which shows that a failed call must set it to null.
    EXPECT_EQ(IOCreatePlugInInterfaceForService(nub, IOUSBPlugInType::kIOUSBDeviceUserClientType,
                                                &plugIn),
              kIOReturnUnsupported);
    EXPECT_EQ(plugIn, nullptr);
}

} // namespace
