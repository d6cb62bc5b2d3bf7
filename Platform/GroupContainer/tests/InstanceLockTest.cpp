/*
 * Checks that a lock file has at most one holder and that the lock ends with its object. Each test
 * works in a temporary folder of its own, and the lock file is not created by the setup.
 */
#include "InstanceLock.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using GroupContainer::InstanceLock;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "InstanceLockTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder_ = pattern;
        lockFile_ = folder_ + "/VexaDownloader.lock";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    std::string lockFile_;
};

// Each open of the file is a holder of its own, as a second process would be.
TEST_F(InstanceLockTest, OneHolderAtATimeUntilItEnds) {
    // The file does not exist yet, and asking does not create it.
    EXPECT_FALSE(InstanceLock::IsHeld(lockFile_));
    auto first = InstanceLock::TryAcquire(lockFile_);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(InstanceLock::IsHeld(lockFile_));
    // The lock belongs to one open of the file, so a second open conflicts with it even inside the
    // same process.
    EXPECT_EQ(InstanceLock::TryAcquire(lockFile_), nullptr);

    first.reset();
    // The file is still there after the release, so the answer comes from the lock and not from
    // the file's existence.
    EXPECT_FALSE(InstanceLock::IsHeld(lockFile_));
    EXPECT_NE(InstanceLock::TryAcquire(lockFile_), nullptr);
}

TEST_F(InstanceLockTest, AFileThatCannotBeOpenedIsNeitherHeldNorTaken) {
    // Acquiring can create the lock file but not the folder above it, so opening fails.
    const std::string missingFolder = folder_ + "/missing/VexaDownloader.lock";
    EXPECT_EQ(InstanceLock::TryAcquire(missingFolder), nullptr);
    EXPECT_FALSE(InstanceLock::IsHeld(missingFolder));
}

} // namespace
