#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "ContainingApp.h"
#include "InstanceLock.h"
#include "ScopedTestHome.h"
#include "TempFolder.h"
#include "support/StandInHostRecord.h"

namespace {

class HostProgramTest : public ::testing::Test {
protected:
    HostProgramTest() { home.Set("KORVEX_GROUP_CONTAINER", container.Path().c_str()); }

    std::string LockFile() const { return container / "VexaDownloader.lock"; }

    // Members are destroyed in reverse order, so home goes before the folder its variable points
    // to.
    TempFolder container;
    ScopedTestHome home;
};

TEST_F(HostProgramTest, TheHostRunsExactlyWhileSomeoneHoldsItsLock) {
    HostProgram host(LockFile(), STAND_IN_HOST, 1);
    EXPECT_FALSE(host.IsRunning());
    {
        // The lock lives as long as this block, so the check after the block sees it released.
        const auto lock = GroupContainer::InstanceLock::TryAcquire(LockFile());
        ASSERT_TRUE(lock);
        EXPECT_TRUE(host.IsRunning());
    }
    EXPECT_FALSE(host.IsRunning());
    EXPECT_FALSE(HostProgram(std::nullopt, STAND_IN_HOST, 1).IsRunning());
}

TEST_F(HostProgramTest, TheHostStartsDetachedWithTheBrowserNamed) {
    // A value of our own that Open has to replace: the record must show 4321, not 999999.
    home.Set("KORVEX_BROWSER_PID", "999999");
    HostProgram host(LockFile(), STAND_IN_HOST, 4321);
    ASSERT_TRUE(host.Open());
    const auto record = AwaitStandInHost(container.Path().string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->at("pid"), host.LastStarted());
    EXPECT_EQ(record->at("browser"), "4321");
    // A process that leads its own session has a session id equal to its process id.
    EXPECT_EQ(record->at("session"), host.LastStarted());
    for (const char* stream : {"stdin", "stdout", "stderr"}) {
        EXPECT_EQ(record->at(stream), "/dev/null") << stream;
    }
    EXPECT_EQ(record->at("extraDescriptors"), 0);
    EXPECT_TRUE(host.IsRunning());
    StopStandInHost(*record);
    EXPECT_FALSE(host.IsRunning());
}

TEST_F(HostProgramTest, AHostThatCannotBeStartedIsReported) {
    // Nothing exists at this path, so the failed exec must come back as a false Open, not as a
    // child that ends at once.
    HostProgram host(LockFile(), (container / "missing").c_str(), 1);
    EXPECT_FALSE(host.Open());
    EXPECT_FALSE(host.IsRunning());
}

} // namespace
