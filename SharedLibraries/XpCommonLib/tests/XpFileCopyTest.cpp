/*
 * Tests the copy and move functions of XpFileOperation on real files: what arrives, what stays at
 * the source, which error comes back, and that a refused or failed operation leaves both sides as
 * they were. Many tests are tables whose rows hold a function pointer or a lambda, run by one loop
 * that compares names, contents or whole-tree descriptions. Small mounted volumes provide a full
 * disk and a second file system; where one cannot be mounted, that part is skipped. Rows share the
 * fixture's temporary folder, so each must either leave it unchanged or have its files set up
 * again by the loop.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "XpFile.h"
#include "XpFileOperation.h"
#include "support/FileTreeSupport.h"
#include "support/SmallVolume.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<XpStringT<char>>;

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    // Does not follow a link, so a link gives its own number. An unchanged number after a move on
    // one volume shows a rename, since a copy made beside the source would have another.
    lstat(path.c_str(), &status);
    return status.st_ino;
}

// A file of that size whose bytes are not all alike, so that a copy that shifts or drops
// a piece shows.
std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Neighbouring bytes differ by 131, and the second term adds 1 for each block of 4096:
        // byte 0 is 0, byte 1 is 131 and byte 4096 is 1. Without that term all blocks would be
        // alike, and a piece moved by a whole block would go unseen.
        text[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return text;
}

class XpFileCopyTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return folder_ / name; }
    // Empty folders src and dst, for a case of a table.
    void freshFolders() {
        for (const char* name : {"src", "dst"}) {
            fs::remove_all(at(name));
            fs::create_directories(at(name));
        }
    }
    void makeSample(const std::string& name) {
        // The outside file lies beside the tree and not in it, so it is not among the things
        // copied or moved with the tree.
        WriteFile(at("outside.txt"), "outside");
        MakeSampleTree(at(name), at("outside.txt"));
    }

    TempFolder folder_;
};

TEST_F(XpFileCopyTest, CopyKeepsATreeWithItsLinksPermissionsAndDates) {
    makeSample("tree");
    ASSERT_EQ(XpFileOperation::copyFileWithoutUI(at("tree"), at("copy"), nullptr), kXpErrSuccess);

    EXPECT_EQ(DescribeTree(at("copy")), DescribeTree(at("tree")));
    EXPECT_TRUE(fs::is_symlink(at("copy/folderlink")));
    struct stat original {};
    struct stat copy {};
    lstat(at("tree").c_str(), &original);
    lstat(at("copy").c_str(), &copy);
    EXPECT_EQ(copy.st_mode, original.st_mode);
    // Dates are compared in whole seconds; a difference in the fraction is accepted.
    EXPECT_EQ(copy.st_mtim.tv_sec, original.st_mtim.tv_sec);
}

TEST_F(XpFileCopyTest, CopyOfALinkCopiesTheLink) {
    WriteFile(at("target.txt"), "target");
    // The target is a relative name. Reading the same text back from the copy shows that the link
    // was neither followed nor rewritten to a full path.
    fs::create_symlink("target.txt", at("link"));
    ASSERT_EQ(XpFileOperation::copyFileWithoutUI(at("link"), at("copy"), nullptr), kXpErrSuccess);
    EXPECT_EQ(fs::read_symlink(at("copy")), "target.txt");
}

TEST_F(XpFileCopyTest, RefusedCopiesLeaveNothingBehind) {
    makeSample("tree");
    WriteFile(at("kept.txt"), "kept");
    // Opening a pipe for reading normally blocks until a writer comes, so the copy has to refuse
    // it by its type and not try to read it.
    mkfifo(at("pipe").c_str(), 0600);
    struct Case {
        const char* what;
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"target exists", at("tree/a.txt"), at("kept.txt")},
        {"source missing", at("missing"), at("new")},
        {"folder into itself", at("tree"), at("tree/copy")},
        {"folder into its own sub-folder", at("tree"), at("tree/sub/copy")},
        {"a pipe", at("pipe"), at("pipe-copy")},
        {"target folder missing", at("tree/a.txt"), at("nowhere/a.txt")},
    };
    // One description of the whole folder serves all rows, because each row must leave sources,
    // targets and neighbours untouched. A partial target or a helper file would show as a
    // difference.
    const auto before = DescribeTree(folder_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XpFileOperation::copyFileWithoutUI(c.from, c.to, nullptr), kXpErrFileCopyFailed);
        EXPECT_EQ(DescribeTree(folder_.Path()), before);
    }
}

TEST_F(XpFileCopyTest, LargeSparseFileKeepsItsHoles) {
    constexpr off_t kSize = off_t(1) << 30;
    const std::string block = patterned(4096);
    {
        const int fd = open(at("sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Three blocks of data in 1 GiB: at the start, in the middle and at the end, the last one
        // also fixing the file's size. The middle one begins 57 bytes into a 4096-byte block
        // (12345 = 3 * 4096 + 57), so data and hole do not meet on a block boundary.
        for (const off_t offset : {off_t(0), kSize / 2 + 12345, kSize - 4096}) {
            ASSERT_EQ(pwrite(fd, block.data(), block.size(), offset), 4096);
        }
        close(fd);
    }
    struct stat source {};
    stat(at("sparse").c_str(), &source);
    // st_blocks counts units of 512 bytes. More than 1 MiB in use for 12 KiB of data means that
    // the file system filled the holes, and the source is then no use for this test.
    if (source.st_blocks * 512 > (1 << 20)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    }

    // The copy of 1 GiB fits on a volume of 8 MiB only when its holes stay holes.
    SmallVolume volume("8m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Failure();
    }
    ASSERT_EQ(XpFileOperation::copyFileWithoutUI(at("sparse"), volume / "copy", nullptr),
              kXpErrSuccess);
    ASSERT_EQ(XpFileOperation::copyFileWithoutUI(at("sparse"), at("copy"), nullptr), kXpErrSuccess);
    for (const std::string& copy : {volume / "copy", at("copy")}) {
        SCOPED_TRACE(copy);
        struct stat status {};
        stat(copy.c_str(), &status);
        EXPECT_EQ(status.st_size, kSize);
        // The limit leaves room for blocks used only in part and for the file system's own
        // records, yet is far below the 1 GiB that a filled copy would take.
        EXPECT_LE(status.st_blocks * 512, 1 << 20);
        const int fd = open(copy.c_str(), O_RDONLY);
        // The fourth offset lies in a hole and must read as zeros. The buffer starts out full of
        // 'x', so a read that delivers nothing cannot pass for zeros.
        for (const off_t offset : {off_t(0), kSize / 2 + 12345, kSize - 4096, kSize / 4}) {
            std::string read(4096, 'x');
            ASSERT_EQ(pread(fd, &read[0], read.size(), offset), 4096);
            EXPECT_EQ(read, offset == kSize / 4 ? std::string(4096, '\0') : block) << offset;
        }
        close(fd);
    }
}

TEST_F(XpFileCopyTest, FullVolumeLeavesNoPartialTarget) {
    SmallVolume volume("1m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Failure();
    }
    // 3 MiB cannot fit on a volume of 1 MiB, so the space runs out while data is being written and
    // not at the first byte.
    const std::string big = patterned(3 << 20);
    WriteFile(at("big.bin"), big);
    WriteFile(volume / "old.bin", "old");
    struct Case {
        const char* what;
        std::function<XpError()> operation;
        XpError expected;
    };
    // The rows reach the full volume by different functions and expect different codes: the block
    // copy reports the lack of space itself, while the others report a failed copy or move.
    const std::vector<Case> cases = {
        {"copy",
         [&] {
             return XpFileOperation::copyFileWithoutUI(at("big.bin"), volume / "big.bin", nullptr);
         },
         kXpErrFileCopyFailed},
        {"move",
         [&] {
             return XpFileOperation::moveFileWithoutUI(at("big.bin"), volume / "big.bin", nullptr);
         },
         kXpErrFileCopyFailed},
        {"block copy",
         [&] {
             XpSharedPtr<XpAbstractFile> source(new XpFile(at("big.bin")));
             return XpFileOperation::CopyFile(source, volume / "big.bin", nullptr);
         },
         kXpErrFileNoSpace},
        {"replacing copy over an old file",
         [&] {
             return XpFileOperation::CopyFile(at("big.bin"), volume / "old.bin", true, nullptr);
         },
         kXpErrFileCopyFailed},
        {"replacing move over an old file",
         [&] {
             return XpFileOperation::MoveFile(at("big.bin"), volume / "old.bin", true, nullptr);
         },
         kXpErrFileMoveFailed},
        {"safe copy over an old file",
         [&] {
             return XpFileOperation::CopyFileSafely(at("big.bin"), volume / "old.bin", false,
                                                    nullptr);
         },
         kXpErrFileCopyFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.operation(), c.expected);
        // The exact set of names also catches a temporary file left behind. As each row must leave
        // the volume as it found it, the rows need no setup in between, and a failed move must
        // still have its source.
        EXPECT_EQ(NamesIn(volume.Path()), std::set<std::string>{"old.bin"});
        EXPECT_EQ(ContentsOf(volume / "old.bin"), "old");
        EXPECT_EQ(ContentsOf(at("big.bin")), big);
    }
}

TEST_F(XpFileCopyTest, MoveRenamesOnOneVolumeAndCopiesAcrossVolumes) {
    // The rename half comes before the volume is mounted, so it is checked even where the second
    // half has to be skipped.
    WriteFile(at("a.txt"), "alpha");
    const ino_t inode = inodeOf(at("a.txt"));
    ASSERT_EQ(XpFileOperation::moveFileWithoutUI(at("a.txt"), at("b.txt"), nullptr), kXpErrSuccess);
    EXPECT_FALSE(Exists(at("a.txt")));
    EXPECT_EQ(inodeOf(at("b.txt")), inode);

    SmallVolume volume("16m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Failure();
    }
    makeSample("tree");
    // Described beforehand, since the move across volumes removes the source and leaves nothing to
    // compare with.
    const auto tree = DescribeTree(at("tree"));
    ASSERT_EQ(XpFileOperation::moveFileWithoutUI(at("tree"), volume / "tree", nullptr),
              kXpErrSuccess);
    EXPECT_FALSE(Exists(at("tree")));
    EXPECT_EQ(DescribeTree(volume / "tree"), tree);
}

TEST_F(XpFileCopyTest, MoveNeverReplaces) {
    WriteFile(at("a.txt"), "alpha");
    WriteFile(at("b.txt"), "beta");
    // Without the browser a refused move reports the code of a failed copy, here through both
    // functions.
    EXPECT_EQ(XpFileOperation::moveFileWithoutUI(at("a.txt"), at("b.txt"), nullptr),
              kXpErrFileCopyFailed);
    EXPECT_EQ(XpFileOperation::MoveFile(at("a.txt"), at("b.txt"), false, nullptr),
              kXpErrFileCopyFailed);
    EXPECT_EQ(ContentsOf(at("a.txt")), "alpha");
    EXPECT_EQ(ContentsOf(at("b.txt")), "beta");
}

// The browser-style copies and moves replace items of the same name, files and folders.
TEST_F(XpFileCopyTest, FolderCopyAndMoveReplaceItemsOfTheSameName) {
    struct Case {
        const char* what;
        XpError (*operation)(const Paths&, const XpStringT<char>&);
        bool sourcesStay;
    };
    // The functions are held by pointer so that copy and move share one body and differ only in
    // whether the sources stay.
    for (const Case& c : {Case{"copyFiles", XpFileOperation::copyFiles, true},
                          Case{"moveFiles", XpFileOperation::moveFiles, false}}) {
        SCOPED_TRACE(c.what);
        freshFolders();
        fs::create_directories(at("src/d"));
        fs::create_directories(at("dst/d"));
        WriteFile(at("src/a.txt"), "new");
        WriteFile(at("src/d/x"), "new x");
        WriteFile(at("dst/a.txt"), "old");
        WriteFile(at("dst/d/old"), "old");
        WriteFile(at("dst/other"), "bystander");

        ASSERT_EQ(c.operation({at("src/a.txt"), at("src/d")}, at("dst")), kXpErrSuccess);
        EXPECT_EQ(NamesIn(at("dst")), (std::set<std::string>{"a.txt", "d", "other"}));
        EXPECT_EQ(ContentsOf(at("dst/a.txt")), "new");
        // The folder is replaced as a whole and not merged: dst/d held old, and afterwards holds x
        // alone.
        EXPECT_EQ(NamesIn(at("dst/d")), std::set<std::string>{"x"});
        EXPECT_EQ(ContentsOf(at("dst/other")), "bystander");
        EXPECT_EQ(Exists(at("src/a.txt")) && Exists(at("src/d/x")), c.sourcesStay);
    }
}

TEST_F(XpFileCopyTest, FolderCopyAndMoveNeedAFolder) {
    WriteFile(at("a.txt"), "alpha");
    WriteFile(at("file"), "not a folder");
    // The target has to be an existing folder. A plain file in its place is neither overwritten
    // nor turned into a folder, and a failed move keeps its source.
    EXPECT_EQ(XpFileOperation::copyFiles({at("a.txt")}, at("file")), kXpErrFileCopyFailed);
    EXPECT_EQ(XpFileOperation::moveFiles({at("a.txt")}, at("file")), kXpErrFileMoveFailed);
    EXPECT_EQ(XpFileOperation::moveFiles({at("a.txt")}, at("missing")), kXpErrFileMoveFailed);
    EXPECT_EQ(ContentsOf(at("a.txt")), "alpha");
    EXPECT_EQ(ContentsOf(at("file")), "not a folder");
}

// A folder cannot go below itself, nor replace a folder that holds it.
TEST_F(XpFileCopyTest, FolderCopyAndMoveRefuseToTakeAFolderIntoItself) {
    fs::create_directories(at("p/A/A/sub"));
    WriteFile(at("p/A/A/sub/x"), "x");
    WriteFile(at("p/A/other"), "other");
    struct Case {
        const char* what;
        XpError (*operation)(const Paths&, const XpStringT<char>&);
        std::string source;
        std::string folder;
        XpError expected;
    };
    // Taking p/A into p/A/A/sub would put it at p/A/A/sub/A, below itself. Taking p/A/A into p
    // would land on p/A, and clearing that folder to make room would delete the source with it.
    const std::vector<Case> cases = {
        {"copy below itself", XpFileOperation::copyFiles, at("p/A"), at("p/A/A/sub"),
         kXpErrFileCopyFailed},
        {"move below itself", XpFileOperation::moveFiles, at("p/A"), at("p/A/A/sub"),
         kXpErrFileMoveFailed},
        {"copy over the folder that holds it", XpFileOperation::copyFiles, at("p/A/A"), at("p"),
         kXpErrFileCopyFailed},
        {"move over the folder that holds it", XpFileOperation::moveFiles, at("p/A/A"), at("p"),
         kXpErrFileMoveFailed},
    };
    const auto before = DescribeTree(at("p"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.operation({c.source}, c.folder), c.expected);
        EXPECT_EQ(DescribeTree(at("p")), before);
    }
}

// Moving an item onto itself is no move at all: the only copy must stay.
TEST_F(XpFileCopyTest, MovingIntoItsOwnFolderKeepsTheFile) {
    struct Case {
        const char* what;
        std::function<XpError()> operation;
        // The name under which the contents must be found afterwards; only the last row changes
        // it.
        std::string survivor;
    };
    const std::vector<Case> cases = {
        {"moveFiles into its own folder",
         [&] { return XpFileOperation::moveFiles({at("a.txt")}, folder_.Path().string()); },
         at("a.txt")},
        {"MoveFiles with the browser into its own folder",
         [&] {
             return XpFileOperation::MoveFiles({at("a.txt")}, folder_.Path().string(), true,
                                               nullptr);
         },
         at("a.txt")},
        {"MoveFile with the browser onto itself",
         [&] { return XpFileOperation::MoveFile(at("a.txt"), at("a.txt"), true, nullptr); },
         at("a.txt")},
        {"MoveFile with the browser to a new name in the same folder",
         [&] { return XpFileOperation::MoveFile(at("a.txt"), at("b.txt"), true, nullptr); },
         at("b.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last kind of row renames a.txt to b.txt, so both names are reset before each run.
        // Removing a name that does not exist is no error here.
        fs::remove(at("b.txt"));
        WriteFile(at("a.txt"), "only copy");
        EXPECT_EQ(c.operation(), kXpErrSuccess);
        EXPECT_EQ(ContentsOf(c.survivor), "only copy");
        // Exactly one name may remain, so neither a second copy nor a helper file goes unnoticed.
        EXPECT_EQ(NamesIn(folder_.Path()),
                  std::set<std::string>{fs::path(c.survivor).filename().string()});
    }
}

// A source still there after a move (another link to the arrived file) is removed, as a
// move leaves no source behind.
TEST_F(XpFileCopyTest, MoveOntoAnotherLinkOfTheSameFileRemovesTheSource) {
    fs::create_directories(at("one"));
    fs::create_directories(at("two"));
    WriteFile(at("one/a.txt"), "linked");
    // Both names now lead to one file. The POSIX rename call does nothing and reports success in
    // that case, so renaming alone would leave one/a.txt in place.
    fs::create_hard_link(at("one/a.txt"), at("two/a.txt"));
    ASSERT_EQ(XpFileOperation::moveFiles({at("one/a.txt")}, at("two")), kXpErrSuccess);
    EXPECT_FALSE(Exists(at("one/a.txt")));
    EXPECT_EQ(ContentsOf(at("two/a.txt")), "linked");
}

// With the browser a copy or move goes straight to the target, replacing it; an item of the
// source's name in the target's folder is not touched.
TEST_F(XpFileCopyTest, BrowserCopyAndMoveGoStraightToTheTarget) {
    struct Case {
        const char* what;
        // CopyFile also has a form that takes an XpAbstractFile as its source; the type of this
        // pointer selects the form with two paths.
        XpError (*operation)(const XpStringT<char>&, const XpStringT<char>&, bool,
                             IXpFileOpProgressObserver*);
        bool sourceStays;
    };
    for (const Case& c : {Case{"CopyFile", XpFileOperation::CopyFile, true},
                          Case{"MoveFile", XpFileOperation::MoveFile, false}}) {
        SCOPED_TRACE(c.what);
        freshFolders();
        WriteFile(at("src/a.txt"), "alpha");
        // Has the source's name, so an operation that first put the file into the folder under its
        // old name and then renamed it would destroy this one.
        WriteFile(at("dst/a.txt"), "bystander");
        WriteFile(at("dst/c.txt"), "replaced");

        EXPECT_EQ(c.operation(at("src/a.txt"), at("dst/b.txt"), true, nullptr), kXpErrSuccess);
        EXPECT_EQ(ContentsOf(at("dst/b.txt")), "alpha");
        EXPECT_EQ(ContentsOf(at("dst/a.txt")), "bystander");
        EXPECT_EQ(Exists(at("src/a.txt")), c.sourceStays);
        // A move has used up its source by now, so only the copy goes on to replace an existing
        // target.
        if (c.sourceStays) {
            EXPECT_EQ(c.operation(at("src/a.txt"), at("dst/c.txt"), true, nullptr), kXpErrSuccess);
            EXPECT_EQ(ContentsOf(at("dst/c.txt")), "alpha");
        }
        // The same three names hold for both rows: b.txt has arrived, a.txt was never involved,
        // and c.txt was replaced by the copy or left alone by the move.
        EXPECT_EQ(NamesIn(at("dst")), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

TEST_F(XpFileCopyTest, OneByOneCopiesAndMovesStopAtTheFirstFailure) {
    struct Case {
        const char* what;
        XpError (*operation)(const Paths&, const XpStringT<char>&, bool,
                             IXpFileOpProgressObserver*);
        bool sourcesStay;
    };
    for (const Case& c : {Case{"CopyFiles", XpFileOperation::CopyFiles, true},
                          Case{"MoveFiles", XpFileOperation::MoveFiles, false}}) {
        SCOPED_TRACE(c.what);
        freshFolders();
        WriteFile(at("src/a.txt"), "alpha");
        WriteFile(at("src/c.txt"), "gamma");

        // The second of three sources is missing: a.txt is done and stays done, and c.txt is never
        // attempted. There is no rollback, so after the move a.txt is already gone from src. The
        // last argument but one turns the browser off.
        EXPECT_EQ(c.operation({at("src/a.txt"), at("src/missing"), at("src/c.txt")}, at("dst"),
                              false, nullptr),
                  kXpErrFileCopyFailed);
        EXPECT_EQ(NamesIn(at("dst")), std::set<std::string>{"a.txt"});
        EXPECT_EQ(ContentsOf(at("dst/a.txt")), "alpha");
        EXPECT_EQ(Exists(at("src/a.txt")), c.sourcesStay);
        EXPECT_TRUE(Exists(at("src/c.txt")));
    }
}

TEST_F(XpFileCopyTest, SafeCopyReplacesTheTargetOnlyWithAWholeCopy) {
    struct Case {
        const char* what;
        const char* source; // null: missing
        const char* target; // null: missing
        XpError expected;
        const char* result; // the target's contents afterwards; null: missing
    };
    const std::vector<Case> cases = {
        {"new target", "new", nullptr, kXpErrSuccess, "new"},
        {"existing target", "new", "old", kXpErrSuccess, "new"},
        {"missing source", nullptr, nullptr, kXpErrFileCopyFailed, nullptr},
        {"missing source, existing target", nullptr, "old", kXpErrFileCopyFailed, "old"},
    };
    // The results must be the same with and without the browser, so the whole table runs twice.
    for (const bool withUI : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withUI ? " with the browser" : ""));
            // Each row starts without source or target, since a null in the table means that the
            // file must be missing and not left over from the row before.
            fs::remove_all(at("dst"));
            fs::create_directories(at("dst"));
            fs::remove(at("source.txt"));
            if (c.source != nullptr) {
                WriteFile(at("source.txt"), c.source);
            }
            if (c.target != nullptr) {
                WriteFile(at("dst/target.txt"), c.target);
            }
            EXPECT_EQ(XpFileOperation::CopyFileSafely(at("source.txt"), at("dst/target.txt"),
                                                      withUI, nullptr),
                      c.expected);
            // The names are compared as a whole, so a helper file used for the copy must be gone
            // after success and after failure. With a missing source, an old target keeps its
            // contents.
            if (c.result != nullptr) {
                EXPECT_EQ(NamesIn(at("dst")), std::set<std::string>{"target.txt"});
                EXPECT_EQ(ContentsOf(at("dst/target.txt")), c.result);
            } else {
                EXPECT_EQ(NamesIn(at("dst")), std::set<std::string>{});
            }
        }
    }
}

TEST_F(XpFileCopyTest, SafeCopyNeverReplacesAFolder) {
    WriteFile(at("source.txt"), "new");
    // The folder is not empty, so replacing it with the file would lose what is inside; the copy
    // has to fail and leave it whole, with nothing new beside it.
    fs::create_directories(at("dst/target"));
    WriteFile(at("dst/target/inside"), "kept");
    EXPECT_EQ(XpFileOperation::CopyFileSafely(at("source.txt"), at("dst/target"), false, nullptr),
              kXpErrFileCopyFailed);
    EXPECT_EQ(NamesIn(at("dst")), std::set<std::string>{"target"});
    EXPECT_EQ(ContentsOf(at("dst/target/inside")), "kept");
}

} // namespace
