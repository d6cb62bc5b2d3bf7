/*
 * Checks where the group's folder is placed, that it ends up with mode 0700, and which paths and
 * identifiers are refused. Each test gets a fresh temporary folder and steers the lookup through
 * environment variables alone. These belong to the whole process, so the setup resets all three
 * before each test.
 */
#include "GroupContainer.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Gives 0 for a path that cannot be examined, so a missing folder fails the comparison with 0700.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A temporary home with the three variables the container depends on pointing into it.
class GroupContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "GroupContainerTest.XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // real path.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        root_ = pattern;
        setenv("HOME", (root_ + "/home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("KORVEX_GROUP_CONTAINER");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string root_;
};

TEST_F(GroupContainerTest, LiesInTheDataFolderAndIsPrivate) {
    const std::string data = root_ + "/data";
    struct Case {
        const char* dataHome;
        std::string expected;
    };
    // A null dataHome stands for an unset variable. The relative one is not absolute and is passed
    // over, so both lead to the folder under HOME.
    const Case cases[] = {
        {nullptr, root_ + "/home/.local/share/group.com.korvex"},
        {"relative/is/ignored", root_ + "/home/.local/share/group.com.korvex"},
        {data.c_str(), data + "/group.com.korvex"},
    };
    for (const Case& c : cases) {
        if (c.dataHome == nullptr) {
            unsetenv("XDG_DATA_HOME");
        } else {
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        }
        EXPECT_EQ(GroupContainer::Locate("group.com.korvex"), c.expected);
        EXPECT_EQ(modeOf(c.expected), 0700u) << c.expected;
    }
}

TEST_F(GroupContainerTest, TheOverrideWinsAndAnOpenFolderIsNarrowed) {
    const std::string override = root_ + "/container";
    ASSERT_EQ(mkdir(override.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so chmod is needed to make the folder really open to
    // everyone.
    ASSERT_EQ(chmod(override.c_str(), 0777), 0);
    // The trailing slash is removed by Locate, so the result equals the path without it.
    setenv("KORVEX_GROUP_CONTAINER", (override + "/").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);

    EXPECT_EQ(GroupContainer::Locate("group.com.korvex"), override);
    EXPECT_EQ(modeOf(override), 0700u);
    // With the override set, the data folder is neither used nor created.
    EXPECT_FALSE(fs::exists(root_ + "/data/group.com.korvex"));
}

TEST_F(GroupContainerTest, RefusesWhatIsNotAFolderOfTheUser) {
    const std::string file = root_ + "/file";
    std::ofstream(file) << "not a folder";
    const std::string link = root_ + "/link";
    ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), link.c_str()), 0);

    // The plain file exists but is no folder, the link is examined itself rather than its target,
    // and "file/below" cannot be created beneath a file.
    for (const std::string& path : {file, link, file + "/below"}) {
        setenv("KORVEX_GROUP_CONTAINER", path.c_str(), 1);
        EXPECT_EQ(GroupContainer::Locate("group.com.korvex"), std::nullopt) << path;
    }
    // The identifier is looked at only without the override; left set, it would hide what the next
    // loop tests.
    unsetenv("KORVEX_GROUP_CONTAINER");
    for (const char* identifier : {"", "..", "a/b"}) {
        EXPECT_EQ(GroupContainer::Locate(identifier), std::nullopt) << identifier;
    }
}

TEST_F(GroupContainerTest, RefusesAFolderOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const std::string foreign = root_ + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    // The mode is already 0700, so only the owner can be the reason for the refusal.
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    setenv("KORVEX_GROUP_CONTAINER", foreign.c_str(), 1);
    EXPECT_EQ(GroupContainer::Locate("group.com.korvex"), std::nullopt);
}

} // namespace
