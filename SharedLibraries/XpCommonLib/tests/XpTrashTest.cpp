/*
 * Moves real files to the trash inside a test home and then inspects the trash folders on disk. A
 * trashed item lies under "files", and its record with the original path and the deletion date
 * lies under "info" with the same name plus ".trashinfo". The tests cover naming, record contents,
 * failures, removal of several paths and items on other volumes. Those that need a mounted volume
 * or desktop programs are skipped where these are absent, except that the test with every name
 * taken falls back to the items folder.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedTestHome.h"
#include "XpFileOperation.h"
#include "support/FileTreeSupport.h"
#include "support/SmallVolume.h"

namespace {

namespace fs = std::filesystem;

// A newline at the end of the text adds no empty last line, so a record of three lines counts as 3
// with or without it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a program printed on its standard output, and whether it ended well.
bool runCommand(const std::string& command, std::string& output) {
    // The command goes through the shell, which is why callers can use redirections in it.
    // Standard error is not captured.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char buffer[4096];
    // Reading until fread gives 0 lets the program write all its output before pclose waits for it
    // to end.
    for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, count);
    }
    // The wait status is 0 only for a normal exit with code 0, so a signal or another exit code
    // counts as failure.
    return pclose(pipe) == 0;
}

// "YYYY-MM-DDThh:mm:ss": digits where the mask has 0, the rest as written.
bool isDeletionDate(const std::string& text) {
    const std::string mask = "0000-00-00T00:00:00";
    // Only the shape is tested, not the ranges: "2024-99-99T99:99:99" would pass. The equal length
    // also keeps the index below valid for both strings.
    if (text.size() != mask.size()) {
        return false;
    }
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (mask[i] == '0' ? !digit : text[i] != mask[i]) {
            return false;
        }
    }
    return true;
}

// The shell's "command -v" succeeds when it can resolve the name, so only the exit status matters
// and the output is thrown away.
bool programInstalled(const char* name) {
    std::string ignored;
    return runCommand(std::string("command -v ") + name + " >/dev/null 2>&1", ignored);
}

// Gives each test its own home with an items folder for the files to be trashed. The helpers build
// paths from home_ and dataHome_, so expectations follow when a test moves the data folder.
class XpTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Temporary folders of the test (the small volume's too) live in the test home.
        fs::create_directories(home_.Root() + "/tmp");
        fs::create_directories(items());
    }

    std::string items() const { return home_.Root() + "/items"; }
    std::string item(const std::string& name) const { return items() + "/" + name; }
    std::string trash() const { return dataHome_ + "/Trash"; }
    // Moves the user's data folder, and with it the home trash, below the folder.
    void moveDataHome(const std::string& folder) {
        dataHome_ = folder + "/data";
        // The variable and dataHome_ must change together, or trash() would point to a folder the
        // code under test does not use.
        home_.Set("XDG_DATA_HOME", dataHome_.c_str());
    }
    std::string recordOf(const std::string& trashFolder, const std::string& name) const {
        return ContentsOf(trashFolder + "/info/" + name + ".trashinfo");
    }
    // A trash as if another program had trashed the names before.
    void fillTrash(const std::vector<std::string>& files, const std::vector<std::string>& infos) {
        // Items and records are filled separately, so a test can leave an item without its record
        // or a record without its item.
        fs::create_directories(trash() + "/files");
        fs::create_directories(trash() + "/info");
        for (const std::string& name : files) {
            WriteFile(trash() + "/files/" + name, "earlier");
        }
        for (const std::string& name : infos) {
            WriteFile(trash() + "/info/" + name + ".trashinfo", "earlier record");
        }
    }

    // Must stay declared before dataHome_, whose initial value calls home_.Root().
    ScopedTestHome home_;
    std::string dataHome_ = home_.Root() + "/data";
};

TEST_F(XpTrashTest, ItemsGoToTheHomeTrashWithARecord) {
    WriteFile(item("target.txt"), "target");
    struct Case {
        const char* what;
        std::string path; // in the items folder
        std::function<void(const std::string&)> make;
        std::string name; // in the trash
    };
    // The trailing slash must not reach the trash: "slashed/" is stored and recorded as "slashed".
    // The link case expects the link itself to move, not the file it points to.
    const std::vector<Case> cases = {
        {"file", "a.txt", [](const std::string& path) { WriteFile(path, "alpha"); }, "a.txt"},
        {"folder", "folder",
         [](const std::string& path) {
             fs::create_directories(path + "/sub");
             WriteFile(path + "/sub/inside", "inside");
         },
         "folder"},
        {"link", "link",
         [this](const std::string& path) { fs::create_symlink(item("target.txt"), path); }, "link"},
        {"trailing slash", "slashed/", [](const std::string& path) { fs::create_directory(path); },
         "slashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& name = c.name;
        c.make(item(c.path));

        ASSERT_EQ(XpFileOperation::removeFileToRecycleBin(item(c.path)), kXpErrSuccess);
        EXPECT_FALSE(Exists(item(name)));
        EXPECT_TRUE(Exists(trash() + "/files/" + name));
        const std::vector<std::string> lines = linesOf(recordOf(trash(), name));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "[Trash Info]");
        EXPECT_EQ(lines[1], "Path=" + item(name));
        // "DeletionDate=" has 13 characters, so the date starts at index 13.
        EXPECT_EQ(lines[2].substr(0, 13), "DeletionDate=");
        EXPECT_TRUE(isDeletionDate(lines[2].substr(13))) << lines[2];
    }
    EXPECT_EQ(ContentsOf(trash() + "/files/a.txt"), "alpha");
    EXPECT_EQ(ContentsOf(trash() + "/files/folder/sub/inside"), "inside");
    EXPECT_EQ(fs::read_symlink(trash() + "/files/link"), item("target.txt"));
    // Trashing the link must leave its target in place with its contents.
    EXPECT_EQ(ContentsOf(item("target.txt")), "target");
}

TEST_F(XpTrashTest, ATakenNameGetsTheFirstFreeNumber) {
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> files;
        std::vector<std::string> infos;
        std::string expected;
    };
    // A name is taken when either its item or its record exists. The number goes before the last
    // extension, so "a.tar.gz" becomes "a.tar(1).gz", and a name without an extension gets it at
    // the end.
    const std::vector<Case> cases = {
        {"free", "a.txt", {}, {}, "a.txt"},
        {"taken", "a.txt", {"a.txt"}, {"a.txt"}, "a(1).txt"},
        {"two taken", "a.txt", {"a.txt", "a(1).txt"}, {"a.txt", "a(1).txt"}, "a(2).txt"},
        {"an item without a record", "a.txt", {"a.txt"}, {}, "a(1).txt"},
        {"a record without an item", "a.txt", {}, {"a.txt"}, "a(1).txt"},
        {"no extension", "notes", {"notes"}, {"notes"}, "notes(1)"},
        {"two dots", "a.tar.gz", {"a.tar.gz"}, {"a.tar.gz"}, "a.tar(1).gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty trash, since names left by the case before would shift the
        // expected number.
        fs::remove_all(trash());
        fillTrash(c.files, c.infos);
        WriteFile(item(c.name), "new");

        ASSERT_EQ(XpFileOperation::removeFileToRecycleBin(item(c.name)), kXpErrSuccess);
        EXPECT_EQ(ContentsOf(trash() + "/files/" + c.expected), "new");
        // The record keeps the original path, even where the stored item has a numbered name.
        EXPECT_NE(recordOf(trash(), c.expected).find("Path=" + item(c.name)), std::string::npos);
        for (const std::string& name : c.files) {
            EXPECT_EQ(ContentsOf(trash() + "/files/" + name), "earlier") << name;
        }
        for (const std::string& name : c.infos) {
            EXPECT_EQ(recordOf(trash(), name), "earlier record") << name;
        }
    }
}

TEST_F(XpTrashTest, NoTrashedItemIsOverwrittenWhenEveryNameIsTaken) {
    // A hundred thousand names are made and tried: on a memory volume when there is one.
    SmallVolume volume("64m");
    const std::string base = volume.Mounted() ? volume.Path() : items();
    // With the data folder on the item's own volume, the home trash is the one in use, which is
    // the trash filled below.
    moveDataHome(base);
    // The plain name is blocked by a record alone. The last number also gets an item, so a move
    // onto it without a check would destroy that item's contents.
    fillTrash({"a(99999).txt"}, {"a.txt"});
    for (int n = 1; n <= 99999; ++n) {
        const std::string info = trash() + "/info/a(" + std::to_string(n) + ").txt.trashinfo";
        // An empty record is enough, because its existence alone makes the name taken.
        close(open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    }
    const std::string path = base + "/a.txt";
    WriteFile(path, "new");
    // The plain name and the numbers 1 to 99999 make 100000 taken names. The call must then give
    // up and leave the file where it was.
    EXPECT_EQ(XpFileOperation::removeFileToRecycleBin(path), kXpErrFileTrashFailed);
    EXPECT_EQ(ContentsOf(path), "new");
    EXPECT_EQ(ContentsOf(trash() + "/files/a(99999).txt"), "earlier");
    EXPECT_EQ(NamesIn(trash() + "/files"), std::set<std::string>{"a(99999).txt"});
}

TEST_F(XpTrashTest, TheRecordKeepsAnOddNameOnItsLine) {
    // Written as it is, the newline in this name would split the Path entry into two lines, and
    // the record would have four.
    const std::string name = "odd name 100%\n[x].txt";
    WriteFile(item(name), "odd");
    ASSERT_EQ(XpFileOperation::removeFileToRecycleBin(item(name)), kXpErrSuccess);
    const std::vector<std::string> lines = linesOf(recordOf(trash(), name));
    ASSERT_EQ(lines.size(), 3u);
    // Space, percent sign, newline and brackets become %20, %25, %0A, %5B and %5D, while the
    // slashes between folders stay. The stored item and the record's file name keep the raw name.
    EXPECT_EQ(lines[1], "Path=" + items() + "/odd%20name%20100%25%0A%5Bx%5D.txt");
}

TEST_F(XpTrashTest, WhatCannotBeTrashedFails) {
    // Besides a missing file, an empty path and paths ending in "." or ".." are refused, although
    // the last two name existing folders.
    for (const std::string& path : {item("missing"), std::string(), item("."), item("..")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(XpFileOperation::removeFileToRecycleBin(path), kXpErrFileTrashFailed);
    }
    // A failed attempt must not leave a record behind. NamesIn gives an empty set for a missing
    // folder, so it does not matter whether the trash was created.
    EXPECT_EQ(NamesIn(trash() + "/files"), std::set<std::string>{});
    EXPECT_EQ(NamesIn(trash() + "/info"), std::set<std::string>{});
}

// Each path is trashed from its own folder, whatever folder the first one is in.
TEST_F(XpTrashTest, RemovingFilesToTheTrashTakesEachFullPath) {
    fs::create_directories(item("one"));
    fs::create_directories(item("two"));
    WriteFile(item("one/a.txt"), "one");
    WriteFile(item("two/b.txt"), "two");
    // It has the name of the second path but lies in the first path's folder, so it would vanish
    // if later names were looked up there.
    WriteFile(item("one/b.txt"), "bystander");

    ASSERT_EQ(XpFileOperation::removeFiles({item("one/a.txt"), item("two/b.txt")}, true),
              kXpErrSuccess);
    EXPECT_EQ(ContentsOf(trash() + "/files/a.txt"), "one");
    EXPECT_EQ(ContentsOf(trash() + "/files/b.txt"), "two");
    EXPECT_NE(recordOf(trash(), "b.txt").find("Path=" + item("two/b.txt")), std::string::npos);
    EXPECT_EQ(ContentsOf(item("one/b.txt")), "bystander");
}

TEST_F(XpTrashTest, RemovingFilesTriesEveryPathAndGivesTheFirstFailure) {
    WriteFile(item("a.txt"), "a");
    WriteFile(item("b.txt"), "b");
    // The missing path comes in the middle: its error is returned, yet b.txt after it must be gone
    // too, as the empty items folder shows below.
    EXPECT_EQ(XpFileOperation::removeFiles({item("a.txt"), item("missing"), item("b.txt")}, false),
              kXpErrFileNotFound);
    // The same missing file gives the trash error when the trash is asked for, not the
    // file-not-found error of a plain removal.
    EXPECT_EQ(XpFileOperation::removeFiles({item("missing")}, true), kXpErrFileTrashFailed);
    EXPECT_EQ(NamesIn(items()), std::set<std::string>{});
    EXPECT_EQ(NamesIn(trash() + "/files"), std::set<std::string>{});
}

// An item of another volume goes to that volume's trash: the shared ".Trash/<uid>" when the
// volume has a proper shared trash, else ".Trash-<uid>".
TEST_F(XpTrashTest, AnItemOfAnotherVolumeGoesToThatVolumesTrash) {
    // The effective user id is part of the trash folder's name.
    const std::string user = std::to_string(geteuid());
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        std::string trashFolder;
    };
    // The shared folder counts only as a real directory with the sticky bit. Mode 0777 lacks that
    // bit, and a link is refused even though its target has mode 01777. Both cases fall back to
    // the user's own folder at the top of the volume.
    const std::vector<Case> cases = {
        {"no shared trash", [](const std::string&) {}, ".Trash-" + user},
        {"a shared trash",
         [](const std::string& top) {
             fs::create_directory(top + "/.Trash");
             // The umask limits the mode a new folder gets, so chmod sets the exact bits
             // afterwards.
             chmod((top + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + user},
        {"a shared trash without the sticky bit",
         [](const std::string& top) {
             fs::create_directory(top + "/.Trash");
             chmod((top + "/.Trash").c_str(), 0777);
         },
         ".Trash-" + user},
        {"a link for a shared trash",
         [this](const std::string& top) {
             fs::create_directory(item("elsewhere"));
             chmod(item("elsewhere").c_str(), 01777);
             fs::create_directory_symlink(item("elsewhere"), top + "/.Trash");
         },
         ".Trash-" + user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new volume for each case keeps the trash folders of one case from deciding the next.
        SmallVolume volume("4m");
        if (!volume.Mounted()) {
            GTEST_SKIP() << volume.Failure();
        }
        c.prepare(volume.Path());
        fs::create_directory(volume / "sub");
        WriteFile(volume / "sub/x.txt", "on the volume");

        ASSERT_EQ(XpFileOperation::removeFileToRecycleBin(volume / "sub/x.txt"), kXpErrSuccess);
        const std::string volumeTrash = volume / c.trashFolder;
        EXPECT_EQ(ContentsOf(volumeTrash + "/files/x.txt"), "on the volume");
        // A volume's trash records the path relative to the top of the volume, unlike the home
        // trash, which records the full path.
        EXPECT_EQ(linesOf(recordOf(volumeTrash, "x.txt")).at(1), "Path=sub/x.txt");
        EXPECT_FALSE(Exists(trash() + "/files/x.txt"));
        // Only the link case makes this folder, outside the volume; for the other cases there is
        // nothing to remove and the call does no harm.
        fs::remove_all(item("elsewhere"));
    }
}

// Another desktop tool reads what was trashed here: the items and their original paths.
TEST_F(XpTrashTest, AnotherDesktopToolListsTheTrash) {
    if (!programInstalled("gio") || !programInstalled("dbus-run-session")) {
        GTEST_SKIP() << "gio or dbus-run-session is not installed";
    }
    const std::vector<std::string> names = {"a.txt", "odd name 100%.txt"};
    fs::create_directories(item("again"));
    // The third path shares its file name with the first, so the trash must store it under another
    // name while the listing still shows the original path.
    for (const std::string& path : {item(names[0]), item(names[1]), item("again/a.txt")}) {
        WriteFile(path, "listed");
        ASSERT_EQ(XpFileOperation::removeFileToRecycleBin(path), kXpErrSuccess);
    }

    std::string output;
    // The tool gets a session bus of its own, and the time limit ends it if it hangs.
    if (!runCommand("timeout 60 dbus-run-session -- gio trash --list 2>/dev/null", output)) {
        GTEST_SKIP() << "gio cannot list the trash here (is gvfs installed?)";
    }
    std::set<std::string> listed;
    for (const std::string& line : linesOf(output)) {
        const std::size_t tab = line.find('\t');
        // The original path follows the tab. Keeping only paths that begin with the test's items
        // folder leaves out entries from other trashes on the machine.
        if (tab != std::string::npos && line.compare(tab + 1, items().size(), items()) == 0) {
            listed.insert(line.substr(tab + 1));
        }
    }
    EXPECT_EQ(listed, (std::set<std::string>{item(names[0]), item(names[1]), item("again/a.txt")}))
        << output;
}

} // namespace
