/*
 * Runs the KoUsbAbstraction entries against simulated devices and checks the returned code, the
 * log lines and the calls that reached the driver's user client. The usual path is to plug a
 * camera, count, open, run an entry and take the recorded calls. Counting comes first because it
 * finds the device that the later entries work on. Tables of named cases feed the parameterised
 * tests, and each name becomes the suffix of its test.
 */
#include "support/MassStorageFixture.h"
#include "support/SerialGadget.h"

#include "IOUSBHostFamily.h"
#include "QUORDeviceType03Interface.h"

#include <cerrno>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Simulator::CameraFaults;

// The size check does not stop the test, so the copy is bounded by the smaller size: a short
// structure leaves the rest of the block zero, and a long one does not overrun it.
DATAS_APP_TO_KERNEL CommandBlockOf(const UserClientCall& call) {
    DATAS_APP_TO_KERNEL block{};
    EXPECT_EQ(call.structure.size(), sizeof(block));
    std::memcpy(&block, call.structure.data(), std::min(call.structure.size(), sizeof(block)));
    return block;
}

// Bounded like CommandBlockOf. Use it only on kQUORFillDataA2K calls, as other selectors carry a
// different structure.
DATAS_BUFFER_DATA BufferBlockOf(const UserClientCall& call) {
    DATAS_BUFFER_DATA block{};
    EXPECT_EQ(call.structure.size(), sizeof(block));
    std::memcpy(&block, call.structure.data(), std::min(call.structure.size(), sizeof(block)));
    return block;
}

// A vendor command the camera refuses with ILLEGAL REQUEST, so that nothing switches.
const Bytes kRefusedCdb = {0x7A, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class KoUsbAbstractionTest : public MassStorageFixture {};

// The refusals are layered: 0x8402 before Initialize, then codes that depend on the entry once the
// library is up but no device was found.
TEST_F(KoUsbAbstractionTest, EntriesBeforeInitializeAndWithoutADeviceAreRefused) {
    // SetUp has already initialised the library, so it is finalised here to get back to the
    // earlier state.
    KoUsbAbstraction::Finalize();
    unsigned count = 0;
    KoUsbAbstraction::ScsiRsp response;
    EXPECT_EQ(KoUsbAbstraction::SetVidPid({}), 0x8402u);
    EXPECT_EQ(KoUsbAbstraction::GetDeviceCount(&count), 0x8402u);
    EXPECT_EQ(KoUsbAbstraction::OpenDevice(), 0x8402u);
    EXPECT_EQ(KoUsbAbstraction::CloseDevice(), 0x8402u);
    EXPECT_EQ(KoUsbAbstraction::Unmount(), 0x8402u);
    EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommandSend({kRefusedCdb}, nullptr, &response), 0x8402u);
    ASSERT_EQ(KoUsbAbstraction::Initialize(), 0u);

    // A null output pointer is a bad argument, 0x8004, even with no device present.
    EXPECT_EQ(KoUsbAbstraction::GetDeviceCount(nullptr), 0x8004u);
    EXPECT_EQ(KoUsbAbstraction::EnumerateDevice(nullptr), 0x8004u);
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(KoUsbAbstraction::OpenDevice(), 0x810Du);
    EXPECT_EQ(KoUsbAbstraction::CloseDevice(), 0x810Eu);
    EXPECT_EQ(KoUsbAbstraction::Unmount(), 0x8101u);
    EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommandSend({kRefusedCdb}, nullptr, &response), 0x8101u);
    // Both pointers are valid here, so 0x8001 is not the bad-argument answer, and it also differs
    // from the 0x8101 that sending gives in the same state.
    KoUsbAbstraction::ScsiCmd command{kRefusedCdb};
    std::vector<unsigned char> data;
    EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommand(&command, &response), 0x8001u);
    EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommandRecv(command, &data, &response), 0x8001u);
}

struct CountCase {
    const char* name;
    const char* scsiVendor;
    // The camera's own product is 0x0102, so 0x0999 leaves it off the list.
    std::uint16_t listedProduct;
    unsigned count;
    std::size_t emptyLines; // "vecService is empty"
};

// The system's own driver keeps a camera of another vendor: it has no driver of ours below it.
const CountCase kCountCases[] = {
    {"TakenByTheKernelExtension", "QUOR", 0x0102, 1, 0},
    {"KeptByTheSystemsDriver", "KORVEX", 0x0102, 0, 1},
    {"NotListed", "QUOR", 0x0999, 0, 0},
};

class CountTest : public KoUsbAbstractionTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTest, CountsListedCamerasWithTheDriverBelowThem) {
    PlugCamera("KXMS1", GetParam().scsiVendor);
    ASSERT_EQ(KoUsbAbstraction::SetVidPid({KoVidPid(kVendor, GetParam().listedProduct)}), 0u);
    // A starting value no case expects, so that a count of 0 must have been written by the call.
    unsigned count = 99;
    EXPECT_EQ(KoUsbAbstraction::GetDeviceCount(&count), 0u);
    EXPECT_EQ(count, GetParam().count);
    EXPECT_EQ(LogLinesWith("vecService is empty"), GetParam().emptyLines);
    // The device line depends on the list alone: the KORVEX camera is logged although it counts as
    // 0. The identifier is printed without padding, 0x0102 as 0x102.
    const bool listed = GetParam().listedProduct == kMassStorageProduct;
    EXPECT_EQ(LogLinesWith("USB : VID=0x3a10 PID=0x102 SerialNumber=\"KXMS1\""), listed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cameras, CountTest, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither SetVidPid nor a driver is needed here: the gadget is on no list and has no driver of
// ours, yet it is reported.
TEST_F(KoUsbAbstractionTest, EveryUsbDeviceIsListedByItsIdentifiers) {
    PlugCamera("KXMS1");
    bus_.Plug(std::make_shared<SerialGadget>(0x1234, 0x5678, 0, Bytes()));
    std::vector<KoVidPid> devices{KoVidPid(1, 1)};
    ASSERT_EQ(KoUsbAbstraction::EnumerateDevice(&devices), 0u);
    ASSERT_EQ(devices.size(), 3u); // appended
    EXPECT_EQ(devices[1].GetVid(), kVendor);
    EXPECT_EQ(devices[1].GetPid(), kMassStorageProduct);
    EXPECT_EQ(devices[2].GetVid(), 0x1234);
    EXPECT_EQ(devices[2].GetPid(), 0x5678);
}

// The claimed length is separate from the units so that a case can make the two disagree. Units go
// low byte first: U+20AC becomes AC 20. An honest length is 2 plus 2 per unit, so 8 for "KX9".
Bytes StringDescriptor(std::uint8_t claimedLength, const std::u16string& units) {
    Bytes bytes = {claimedLength, 0x03};
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

struct SerialCase {
    const char* name;
    // Zero means that the device names no serial string, so the reply is not used.
    std::uint8_t index;
    Bytes reply; // empty: the request stalls
    std::string serial;
};

// The shorter of the claimed and the received length wins: a claim of 40 with 8 bytes received
// still gives "KX9". In the last case 2 + 127 * 2 = 256 bytes arrive, but 254 are claimed, which
// leaves (254 - 2) / 2 = 126 characters. They would need 378 bytes of UTF-8, and 85 * 3 = 255 is
// the most that fits.
const SerialCase kSerialCases[] = {
    {"Text", 3, StringDescriptor(8, u"KX9"), "KX9"},
    {"NoIndex", 0, StringDescriptor(8, u"KX9"), ""},
    {"HeaderOnly", 3, StringDescriptor(2, u""), ""},
    {"RequestStalls", 3, Bytes(), ""},
    {"ClaimsMoreThanCame", 3, StringDescriptor(40, u"KX9"), "KX9"},
    {"MultiByteCharacters", 3, StringDescriptor(6, u"\u00e9\u20ac"), "\xc3\xa9\xe2\x82\xac"},
    // The 126 three-byte characters within its length (not the 127th) are cut to 85 whole
    // ones, 255 bytes.
    {"CutToWholeCharacters", 3, StringDescriptor(0xFE, std::u16string(127, u'\u20ac')),
     [] {
         std::string text;
         for (int i = 0; i < 85; ++i)
             text += "\xe2\x82\xac";
         return text;
     }()},
};

class SerialTest : public KoUsbAbstractionTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialTest, TheSerialComesFromItsStringDescriptor) {
    bus_.Plug(std::make_shared<SerialGadget>(kVendor, kMassStorageProduct, GetParam().index,
                                             GetParam().reply));
    // Counting still reads and logs the serial of a listed device that it leaves out, and the log
    // line is where the test sees the result. A missing serial is logged as an empty pair of
    // quotes.
    EXPECT_EQ(Count(), 0u); // no driver of ours below it
    EXPECT_EQ(LogLinesWith("VID=0x3a10 PID=0x102 SerialNumber=\"" + GetParam().serial + "\""), 1u);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, SerialTest, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KoUsbAbstractionTest, OpenAndCloseGoThroughTheUserClient) {
    PlugCamera("KXMS1");
    ASSERT_EQ(Count(), 1u);
    ASSERT_EQ(KoUsbAbstraction::OpenDevice(), 0u);
    // The second open and the second close are refused by the library itself: only two calls are
    // recorded below.
    EXPECT_EQ(KoUsbAbstraction::OpenDevice(), 0x8107u);
    EXPECT_EQ(KoUsbAbstraction::CloseDevice(), 0u);
    EXPECT_EQ(KoUsbAbstraction::CloseDevice(), 0x810Eu);
    const auto calls = calls_->Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].selector, kQUOROpenUserClient);
    EXPECT_EQ(calls[1].selector, kQUORCloseUserClient);
}

TEST_F(KoUsbAbstractionTest, FinalizeClosesAConnectionLeftOpen) {
    PlugCamera("KXMS1");
    CountAndOpen();
    // CountAndOpen discarded the open call, so the close made by Finalize is the only one left to
    // find. TearDown finalises once more.
    EXPECT_EQ(KoUsbAbstraction::Finalize(), 0u);
    const auto calls = calls_->Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].selector, kQUORCloseUserClient);
}

// Between counting and opening the camera left and came back, or another took its place:
// its disks have new names, or its serial number differs.
struct ChangeCase {
    const char* name;
    // With the same serial only the disk names differ, which shows that the names alone are enough
    // to refuse.
    const char* serialAfter;
};

class ChangedDeviceTest : public KoUsbAbstractionTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

// Opening compares the device with what the last count saw. A caller that gets 0x8105 has to count
// again.
TEST_P(ChangedDeviceTest, ADeviceChangedSinceTheCountIsNotOpened) {
    const auto camera = PlugCamera("KXMS1");
    ASSERT_EQ(Count(), 1u);
    const std::vector<std::string> namesBefore = DiskNames();
    // The fixture keeps this camera in its list too, so it is unplugged a second time in TearDown.
    camera->Unplug();
    PlugCamera(GetParam().serialAfter);
    EXPECT_EQ(KoUsbAbstraction::OpenDevice(), 0x8105u);
    EXPECT_NE(DiskNames(), namesBefore);
    EXPECT_EQ(LogLinesWith("USB : checkDevice failed (0x8105)"), 1u);
    // The comparison comes before the user client is called, so a changed device receives nothing.
    EXPECT_TRUE(calls_->Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedDeviceTest,
                         ::testing::Values(ChangeCase{"ReplugNewDiskNames", "KXMS1"},
                                           ChangeCase{"OtherSerial", "KXMS2"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TraceCase {
    const char* name;
    std::size_t dataLength;
    // 12 prepares the block, 13 fills it one piece at a time and 11 runs the command.
    std::vector<std::uint32_t> selectors;
    std::vector<std::uint32_t> pieces; // lengths of the selector-13 calls
};

// A piece holds at most 2048 bytes, so 5000 bytes need 2048 + 2048 + 904. Without data there is no
// block to prepare, and the command goes out alone.
const TraceCase kTraceCases[] = {
    {"TwentyBytes", 20, {12, 13, 11}, {20}},
    {"FiveThousandBytes", 5000, {12, 13, 13, 13, 11}, {2048, 2048, 904}},
    {"NoData", 0, {11}, {}},
};

class CallTraceTest : public KoUsbAbstractionTest,
                      public ::testing::WithParamInterface<TraceCase> {};

TEST_P(CallTraceTest, DataIsStagedInPiecesThenTheCommandRunsOnIt) {
    PlugCamera("KXMS1");
    CountAndOpen();
    Bytes data(GetParam().dataLength);
    // The pattern repeats after 256 bytes, so the two full pieces of 2048 have equal contents. The
    // offset check further down is what tells their order.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    KoUsbAbstraction::ScsiRsp response;
    // A command the camera refuses still returns 0, since the transport worked; the refusal is in
    // the sense value.
    ASSERT_EQ(KoUsbAbstraction::ExecuteScsiCommandSend({kRefusedCdb}, &data, &response), 0u);
    EXPECT_EQ(response.sense, 0xFF052400u); // the camera's refusal, for the caller to judge

    const auto calls = calls_->Take();
    std::vector<std::uint32_t> selectors;
    for (const auto& call : calls)
        selectors.push_back(call.selector);
    // This has to stop the test on a mismatch, because calls.back() and calls[1] are read below on
    // the strength of it.
    ASSERT_EQ(selectors, GetParam().selectors);
    Bytes staged;
    std::vector<std::uint32_t> pieces;
    for (const auto& call : calls) {
        if (call.selector == kQUORPrepareMemoryBlockVexa) {
            // The prepare call has one scalar, the total length, so the block is sized before the
            // first piece arrives.
            EXPECT_EQ(call.scalars, std::vector<std::uint64_t>{data.size()});
        }
        if (call.selector != kQUORFillDataA2K)
            continue;
        const DATAS_BUFFER_DATA block = BufferBlockOf(call);
        // The offset is the number of bytes staged so far: 0, 2048 and 4096 for the 5000-byte
        // case.
        EXPECT_EQ(std::size_t{block.offset}, staged.size()); // the block the kernel advanced
        pieces.push_back(std::uint32_t{block.length});
        staged.insert(staged.end(), block.data, block.data + block.length);
    }
    EXPECT_EQ(pieces, GetParam().pieces);
    EXPECT_EQ(staged, data);

    const DATAS_APP_TO_KERNEL command = CommandBlockOf(calls.back());
    EXPECT_EQ(Bytes(command.cdb, command.cdb + 12), kRefusedCdb);
    EXPECT_EQ(std::uint32_t{command.cdbLength}, 12u);
    EXPECT_EQ(command.direction, kQUORDirectionHostToDevice);
    EXPECT_EQ(std::uint32_t{command.timeout}, 10000u);
    // The length field stays 0 even with data staged. The command finds its data through the
    // buffer handle, and the trace below shows that the camera still gets the full length.
    EXPECT_EQ(std::uint32_t{command.transferLength}, 0u);
    if (data.empty()) {
        EXPECT_EQ(std::uint64_t{command.bufferHandle}, 0u);
    } else {
        EXPECT_NE(std::uint64_t{command.bufferHandle}, 0u);
        // The command must name the same block that the pieces were written to; calls[1] is the
        // first piece whenever there is data.
        EXPECT_EQ(std::uint64_t{command.bufferHandle},
                  std::uint64_t{BufferBlockOf(calls[1]).bufferHandle});
    }
    std::vector<std::uint32_t> received;
    for (const auto& entry : trace_->Entries("scsi-command")) {
        // The trace can hold other commands, so only the opcode of kRefusedCdb is kept. One entry
        // must remain, which shows that the staged pieces reach the camera as a single transfer.
        if (entry.code == 0x7A)
            received.push_back(entry.length);
    }
    EXPECT_EQ(received, std::vector<std::uint32_t>{static_cast<std::uint32_t>(data.size())});
}

INSTANTIATE_TEST_SUITE_P(Data, CallTraceTest, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OutcomeCase {
    const char* name;
    Bytes cdb;
    CameraFaults::MassStorageFault fault;
    XpError result;
    // 77 is the value set before the call, so expecting it means that the sense was left
    // untouched.
    std::uint32_t sense;
};

const OutcomeCase kOutcomeCases[] = {
    {"Passed", Bytes(6, 0), CameraFaults::MassStorageFault::None, 0, 0},
    {"RefusedWithSense", kRefusedCdb, CameraFaults::MassStorageFault::None, 0, 0xFF052400},
    // The transport failed: no sense data, and the reply's result says so.
    {"FailedWithoutSense", Bytes(6, 0), CameraFaults::MassStorageFault::PhaseError, 0x8000, 77},
};

class OutcomeTest : public KoUsbAbstractionTest,
                    public ::testing::WithParamInterface<OutcomeCase> {};

// The result tells whether the command was carried out and the sense tells how the camera judged
// it. The sense has a meaning only when the result is 0.
TEST_P(OutcomeTest, ACommandIsJudgedByItsResultAndSense) {
    const auto camera = PlugCamera("KXMS1");
    CountAndOpen();
    CameraFaults faults;
    faults.massStorageFault = GetParam().fault;
    faults.massStorageFaultCount = 1;
    // Set after opening, so that the single fault is still there for the command under test.
    camera->SetFaults(faults);
    KoUsbAbstraction::ScsiRsp response;
    response.sense = 77;
    EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommandSend({GetParam().cdb}, nullptr, &response),
              GetParam().result);
    EXPECT_EQ(response.sense, GetParam().sense);
}

INSTANTIATE_TEST_SUITE_P(Answers, OutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KoUsbAbstractionTest, CdbLengthsNoDeviceTakesAreRefusedBeforeAnyCall) {
    PlugCamera("KXMS1");
    CountAndOpen();
    const Bytes data(20, 1);
    // These lie around the lengths 6 and 12 that other tests send with success. Data is passed as
    // well, so staging it before checking the length would leave recorded calls.
    for (std::size_t length : {0, 1, 8, 11, 17}) {
        KoUsbAbstraction::ScsiRsp response;
        EXPECT_EQ(KoUsbAbstraction::ExecuteScsiCommandSend({Bytes(length, 0)}, &data, &response),
                  0x8004u)
            << length;
    }
    EXPECT_TRUE(calls_->Take().empty());
}

// The camera's disk, and a second disk below the same interface on a logical unit that
// answers like the camera's first.
class UnmountTest : public KoUsbAbstractionTest {
protected:
    // Leaves a counted device with two disks, the camera's own first. Callers set their mount
    // table afterwards, because the table needs the disk names.
    void PlugTwoDisks() {
        PlugCamera("KXMS1");
        ASSERT_EQ(Count(), 1u);
        std::shared_ptr<IOService> interface;
        // The last child of the last device is kept, which is the camera's interface as long as
        // nothing else is plugged.
        for (const auto& device : system_->Registry().getRoot()->getChildEntries()) {
            for (const auto& child : device->getChildEntries())
                interface = std::dynamic_pointer_cast<IOService>(child);
        }
        ASSERT_NE(interface, nullptr);
        const auto lun = std::dynamic_pointer_cast<IOSCSIPeripheralDeviceNub>(
            interface->getChildEntries().front());
        ASSERT_NE(lun, nullptr);
        auto second = std::make_shared<IOSCSIPeripheralDeviceNub>(nullptr);
        // These properties describe the unit to the drivers above it; the second one copies them
        // so that it is matched like the first.
        for (const char* key :
             {"Peripheral Device Type", "Vendor Identification", "Product Identification"})
            second->setProperty(key, lun->getProperty(key));
        ASSERT_NE(IOUSBHostFamily::PublishDisk(system_->Registry(), second, interface), nullptr);
        // Stored only once the disk is published, so TearDown does not terminate a unit that never
        // got into the registry.
        secondNub_ = second;
        // The library works from the disk names of the last count, so without counting again it
        // would not know the second disk.
        ASSERT_EQ(Count(), 1u);
        names_ = DiskNames();
        ASSERT_EQ(names_.size(), 2u);
    }
    void TearDown() override {
        // The second disk is not part of the camera, so unplugging the camera is not relied on to
        // end it. This runs before the base class drops the registry.
        if (secondNub_ != nullptr)
            secondNub_->terminate();
        KoUsbAbstractionTest::TearDown();
    }

    std::shared_ptr<IOSCSIPeripheralDeviceNub> secondNub_;
    std::vector<std::string> names_;
};

struct UnmountCase {
    const char* name;
    // The errno value an unmount fails with, by mount point; a mount point not listed succeeds.
    std::map<std::string, int> errors;
    XpError result;
    // The mount points in the order they were asked for, including one that refused.
    std::vector<std::string> tried;
};

// A busy volume ends the run with 0x8003, so with the first one busy the second is not tried.
// ENOENT counts as done, since the volume is already gone, and the run goes on.
const UnmountCase kUnmountCases[] = {
    {"BothUnmount", {}, 0, {"/media/one", "/media/two"}},
    {"SecondBusy", {{"/media/two", EBUSY}}, 0x8003, {"/media/one", "/media/two"}},
    {"FirstBusy", {{"/media/one", EBUSY}}, 0x8003, {"/media/one"}},
    {"FirstVanished", {{"/media/one", ENOENT}}, 0, {"/media/one", "/media/two"}},
};

class UnmountTableTest : public UnmountTest, public ::testing::WithParamInterface<UnmountCase> {};

TEST_P(UnmountTableTest, DisksAreUnmountedInOrderUntilOneRefuses) {
    PlugTwoDisks();
    // Volumes are tied to a disk by device name: the disk's name with a partition suffix such as
    // s1. The root volume belongs to neither disk and must not be touched.
    UseMountTable({{"/dev/" + names_[0] + "s1", "/media/one"},
                   {"/dev/" + names_[1] + "s1", "/media/two"},
                   {"/dev/sda1", "/"}},
                  GetParam().errors);
    EXPECT_EQ(KoUsbAbstraction::Unmount(), GetParam().result);
    EXPECT_EQ(mountTable_->Unmounted(), GetParam().tried);
}

INSTANTIATE_TEST_SUITE_P(Volumes, UnmountTableTest, ::testing::ValuesIn(kUnmountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnmountTest, DisksWithNothingMountedNeedNoUnmount) {
    PlugTwoDisks();
    UseMountTable({{"/dev/sda1", "/"}});
    EXPECT_EQ(KoUsbAbstraction::Unmount(), 0u);
    EXPECT_TRUE(mountTable_->Unmounted().empty());
}

TEST_F(UnmountTest, AnUnmountThatDoesNotAnswerEndsAtTheWaitLimit) {
    PlugTwoDisks();
    UseMountTable({{"/dev/" + names_[0] + "s1", "/media/one"}});
    // Unmounts now stay unanswered until Release, so only the wait limit can end the call below.
    mountTable_->Hold();
    // Keeps the test short; TearDown puts back 30 seconds.
    KoUsbAbstraction::SetUnmountWaitLimit(std::chrono::milliseconds(50));
    EXPECT_EQ(KoUsbAbstraction::Unmount(), 0x8003u);
    EXPECT_EQ(LogLinesWith("USB : Unmount: no answer for " + names_[0]), 1u);
    // The unmount outlives the call that gave up on it. It is released and waited for here so that
    // it does not run on into the teardown.
    mountTable_->Release();
    ASSERT_TRUE(mountTable_->WaitForUnmounts(1));
}

TEST_F(UnmountTest, ADiskNameThatNamesNoDiskIsABadArgument) {
    PlugTwoDisks();
    // The media object is two levels below the unit, with its driver between them.
    for (const auto& entry : secondNub_->getChildEntries()) {
        for (const auto& media : entry->getChildEntries())
            media->setProperty("BSD Name", "../sda");
    }
    // Counting accepts the name and takes it over as it is; the name is refused only when Unmount
    // uses it.
    ASSERT_EQ(Count(), 1u);
    EXPECT_EQ(KoUsbAbstraction::Unmount(), 0x8004u);
}

} // namespace
