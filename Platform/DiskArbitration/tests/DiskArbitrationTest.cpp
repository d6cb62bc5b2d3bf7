/*
 * Checks unmounting from the request to its callback against a fake mount table, and the mountinfo
 * parser against sample text. The fixture puts the fake in place before a session is created, then
 * runs the test thread's own loop until the outcome arrives. A table of cases covers which volumes
 * are chosen, in what order, and how errors are reported. The one test that uses the system's
 * table only reads it.
 */
#include "DAMountTable.h"
#include "FakeMountTable.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Volumes = std::vector<DAMountedVolume>;
using Strings = std::vector<std::string>;

// Listed in mount order. "sdb10" tests a partition number of two digits, "disk21" must not pass
// for a partition of "disk2", and "tmpfs" has no device path at all.
const Volumes kMachine = {
    {"/dev/sda1", "/"},
    {"/dev/sdb1", "/media/camera"},
    {"/dev/sdb2", "/media/camera/inner"},
    {"/dev/sdb10", "/media/ten"},
    {"/dev/disk2s1", "/media/disk2"},
    {"/dev/disk21", "/media/disk21"},
    {"tmpfs", "/run"},
};

// Sessions on a table of the test's own; every outcome is taken on the test's run loop.
class DiskArbitrationTest : public ::testing::Test {
protected:
    // Null brings the system's table back for sessions created after this test.
    void TearDown() override { DASetMountTable(nullptr); }

    // Call this before creating a session, as a session keeps the table it was created with.
    void UseTable(Volumes volumes, std::map<std::string, int> errors = {}) {
        table_ = std::make_shared<FakeMountTable>(std::move(volumes), std::move(errors));
        DASetMountTable(table_);
    }

    // The dissenter status of one unmount, or nothing when no callback came in time.
    std::optional<DAReturn> Unmount(const char* name, DADiskUnmountOptions options) {
        const DASessionRef session = DASessionCreate();
        const DADiskRef disk = DADiskCreateFromBSDName(session, name);
        EXPECT_NE(disk, nullptr);
        if (disk == nullptr)
            return std::nullopt;
        DASessionScheduleWithRunLoop(session, loop_);
        // The callback writes to these locals by reference, so it must not run after this method
        // returns.
        std::optional<DAReturn> status;
        std::thread::id calledOn;
        DADiskUnmount(disk, options, [&](const DADiskRef& unmounted, const DADissenter* dissenter) {
            EXPECT_EQ(DADiskGetBSDName(unmounted), DADiskGetBSDName(disk));
            status = DADissenterGetStatus(dissenter);
            calledOn = std::this_thread::get_id();
        });
        loop_->RunFor(std::chrono::seconds(10), [&] { return status.has_value(); });
        // Once the session is off the loop, a late outcome is held or dropped and cannot reach the
        // locals above.
        DASessionUnscheduleFromRunLoop(session, loop_);
        if (status.has_value()) {
            EXPECT_EQ(calledOn, std::this_thread::get_id());
        }
        return status;
    }

    std::shared_ptr<FakeMountTable> table_;
    const std::shared_ptr<RunLoop::ThreadRunLoop> loop_ = RunLoop::ThreadRunLoop::CurrentShared();
};

struct UnmountCase {
    const char* name;
    const char* disk;
    DADiskUnmountOptions options;
    // The errno that the fake gives for each mount point; one not named here unmounts without
    // error.
    std::map<std::string, int> errors;
    DAReturn status;
    // The unmounts asked for, in order, including those that failed.
    Strings unmounted;
};

// Whole-disk cases for "sdb" expect the reverse of the table's order: ten, inner, camera. In the
// busy case the second of these gives EBUSY, so "/media/camera" is not asked for. In the vanished
// case EINVAL and ENOENT count as success and all three are asked for.
const UnmountCase kUnmountCases[] = {
    {"WholeDiskLastMountedFirst",
     "sdb",
     kDADiskUnmountOptionWhole,
     {},
     kDAReturnSuccess,
     {"/media/ten", "/media/camera/inner", "/media/camera"}},
    {"OnePartitionOnly",
     "sdb2",
     kDADiskUnmountOptionDefault,
     {},
     kDAReturnSuccess,
     {"/media/camera/inner"}},
    {"WithoutWholeTheDiskItself", "sdb", kDADiskUnmountOptionDefault, {}, kDAReturnNotMounted, {}},
    {"NumberedDiskTakesLetteredPartitions",
     "disk2",
     kDADiskUnmountOptionWhole,
     {},
     kDAReturnSuccess,
     {"/media/disk2"}},
    {"NothingMounted", "sdc", kDADiskUnmountOptionWhole, {}, kDAReturnNotMounted, {}},
    {"BusyVolumeStopsTheRest",
     "sdb",
     kDADiskUnmountOptionWhole,
     {{"/media/camera/inner", EBUSY}},
     kDAReturnBusy,
     {"/media/ten", "/media/camera/inner"}},
    {"VanishedVolumeCountsAsDone",
     "sdb",
     kDADiskUnmountOptionWhole,
     {{"/media/ten", EINVAL}, {"/media/camera", ENOENT}},
     kDAReturnSuccess,
     {"/media/ten", "/media/camera/inner", "/media/camera"}},
    {"NotPrivileged",
     "sdb1",
     kDADiskUnmountOptionDefault,
     {{"/media/camera", EPERM}},
     kDAReturnNotPrivileged,
     {"/media/camera"}},
    {"OtherFailure",
     "sdb1",
     kDADiskUnmountOptionDefault,
     {{"/media/camera", EIO}},
     kDAReturnError,
     {"/media/camera"}},
};

class UnmountTableTest : public DiskArbitrationTest,
                         public ::testing::WithParamInterface<UnmountCase> {};

TEST_P(UnmountTableTest, UnmountsTheDisksVolumesAndReportsTheOutcome) {
    UseTable(kMachine, GetParam().errors);
    EXPECT_EQ(Unmount(GetParam().disk, GetParam().options), GetParam().status);
    EXPECT_EQ(table_->Unmounted(), GetParam().unmounted);
}

// The name of each case becomes part of the test's name, so names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Disks, UnmountTableTest, ::testing::ValuesIn(kUnmountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskArbitrationTest, AnUnreadableTableIsAnError) {
    UseTable(kMachine);
    table_->SetReadable(false);
    // The failed read ends the request before any volume is chosen, hence the empty list below.
    EXPECT_EQ(Unmount("sdb", kDADiskUnmountOptionWhole), kDAReturnError);
    EXPECT_TRUE(table_->Unmounted().empty());
}

TEST_F(DiskArbitrationTest, TextsThatNameNoDeviceGiveNoDisk) {
    const DASessionRef session = DASessionCreate();
    // "/dev/" is empty once its prefix is removed, "sdb/../sda" fails on its slashes and "sd b" on
    // its space.
    for (const char* name : {"", "/dev/", ".", "..", "sdb/../sda", "sd b"})
        EXPECT_EQ(DADiskCreateFromBSDName(session, name), nullptr) << name;
    EXPECT_EQ(DADiskCreateFromBSDName(session, nullptr), nullptr);
    EXPECT_EQ(DADiskCreateFromBSDName(nullptr, "sdb"), nullptr);
    EXPECT_EQ(DADiskGetBSDName(DADiskCreateFromBSDName(session, "/dev/disk2")), "disk2");
}

// The outcome of a request that finishes while its session is off every loop is kept and
// comes once the session is scheduled again.
TEST_F(DiskArbitrationTest, AnOutcomeWhileUnscheduledComesAtTheNextSchedule) {
    UseTable(kMachine);
    // Holding before the request keeps the unmount from finishing while the session is still on
    // the loop.
    table_->Hold();
    const DASessionRef session = DASessionCreate();
    const DADiskRef disk = DADiskCreateFromBSDName(session, "sdb1");
    DASessionScheduleWithRunLoop(session, loop_);
    int calls = 0;
    DADiskUnmount(disk, kDADiskUnmountOptionDefault,
                  [&](const DADiskRef&, const DADissenter* dissenter) {
                      EXPECT_EQ(dissenter, nullptr);
                      ++calls;
                  });
    DASessionUnscheduleFromRunLoop(session, loop_);
    table_->Release();
    // The unmount has returned by now, but its thread may deliver the outcome before or after the
    // session is scheduled again. Held or posted directly, it leads to one call.
    ASSERT_TRUE(table_->WaitForUnmounts(1));
    DASessionScheduleWithRunLoop(session, loop_);
    loop_->RunFor(std::chrono::seconds(10), [&] { return calls != 0; });
    DASessionUnscheduleFromRunLoop(session, loop_);
    EXPECT_EQ(calls, 1);
}

TEST(MountInfoTest, VolumesComeWithTheirEscapesUndone) {
    // The lines have one, none and two optional fields, which puts the "-" at index 7, 6 and 8.
    // The fourth line has too few fields, and the last ends at the file-system type with no
    // source, so both are left out.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/My\\040Camera rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
        "41 22 0:5 / /dev rw master:2 unbindable - devtmpfs udev rw\n"
        "broken line\n"
        "42 22 8:18 / /media/x rw - vfat\n";
    const Volumes expected = {
        {"/dev/sda1", "/"}, {"/dev/sdb1", "/media/My Camera"}, {"udev", "/dev"}};
    const Volumes volumes = ParseMountInfo(text);
    // Stops the test on a wrong count, so the loop below cannot index past the end of volumes.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(volumes[i].device, expected[i].device);
        EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint);
    }
}

// Only read: nothing real is ever unmounted by a test.
TEST(MountInfoTest, TheSystemTableListsTheRoot) {
    Volumes volumes;
    ASSERT_TRUE(DASystemMountTable()->ReadVolumes(volumes));
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(), [](const DAMountedVolume& volume) {
        return volume.mountPoint == "/";
    }));
}

} // namespace
