/*
 * Runs the copy and join functions of XpFileOperation on real files in a temporary folder and
 * checks result codes, contents, dates, read-only state and what is left on disk. Sources are
 * written first, then handed over as XpFile objects or as paths, and the target is read back
 * afterwards. A RecordingObserver passed into a call logs the reported progress, and can cancel
 * the operation or change a source in the middle of it. A cancelled single copy must leave no
 * target, whereas a stopped join keeps what it has already written.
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

namespace {

namespace fs = std::filesystem;

// The data moves in pieces of this many bytes (262144), with a progress report for each. File
// sizes and expected percentages below are derived from it, so they fail if the copy uses a
// different piece size.
constexpr std::size_t kPiece = 0x40000;

// Records every call and answers with what the test chose; may act on the files in between.
class RecordingObserver : public IXpFileOpProgressObserver {
public:
    // The value is stored before anything else happens, so onCall and cancelAtCall both count
    // calls from 1. onCall runs before the return, which means its change to the files is in place
    // when the operation goes on. Returning true asks the operation to cancel.
    bool OnProgress(double value) override {
        calls.push_back(value);
        // The inherited index is overwritten as a join moves on, so it is sampled here; indexes[i]
        // belongs to calls[i].
        indexes.push_back(index);
        if (onCall) {
            onCall(calls.size());
        }
        return cancelAtCall != 0 && calls.size() == cancelAtCall;
    }

    std::vector<double> calls;
    std::vector<std::uint64_t> indexes;
    std::size_t cancelAtCall = 0; // 0: never cancels
    std::function<void(std::size_t)> onCall;
};

// The shared pointer takes ownership of the new XpFile. The file is passed on unopened, so the
// copy has to open it itself.
XpSharedPtr<XpAbstractFile> fileAt(const std::string& path) {
    return XpSharedPtr<XpAbstractFile>(new XpFile(path));
}

// Whole seconds only, which is enough for the date set by writeOld. The struct starts zeroed, so a
// path that cannot be read does not give leftover stack data.
time_t modifiedOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtime;
}

class XpBlockCopyTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return folder_ / name; }
    // A file with an old modification date, so that a copy that drops the date shows.
    void writeOld(const std::string& name, const std::string& text) {
        WriteFile(at(name), text);
        // The first entry is the access time and the second the modification time. They must be
        // set after the write, because writing moves the modification time to now.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, at(name).c_str(), times, 0);
    }

    TempFolder folder_;
};

// Sizes sit on the edges of the piece loop: nothing to read, less than a piece, exactly one piece,
// and two full pieces with a rest of 17 bytes. The last case checks that a read-only source can be
// copied and gives a read-only target.
TEST_F(XpBlockCopyTest, CopiesContentsDateAndReadOnlyState) {
    struct Case {
        const char* what;
        std::size_t size;
        bool readOnly;
    };
    const std::vector<Case> cases = {
        {"empty", 0, false},
        {"one byte", 1, false},
        {"exactly one piece", kPiece, false},
        {"several pieces", 2 * kPiece + 17, false},
        {"read-only", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) {
            // i * 7 repeats after 256 bytes, and a piece is a multiple of 256, so on its own it
            // would make the pieces identical. Adding the piece number shifts the pattern, and a
            // piece written twice or in the wrong place shows up.
            text[i] = static_cast<char>(i * 7 + i / kPiece);
        }
        // The target of the previous case must go first, or a copy that wrote nothing could still
        // find a file there.
        fs::remove(at("copy"));
        writeOld("source", text);
        XpFileOperation::SetReadOnly(at("source"), c.readOnly);

        EXPECT_EQ(XpFileOperation::CopyFile(fileAt(at("source")), at("copy"), nullptr),
                  kXpErrSuccess);
        EXPECT_EQ(ContentsOf(at("copy")), text);
        EXPECT_EQ(modifiedOf(at("copy")), 1000000000);
        EXPECT_EQ(XpFileOperation::IsReadOnly(at("copy")), c.readOnly);
        // Both files become writable again, since a case that follows would have to rewrite the
        // source.
        XpFileOperation::SetReadOnly(at("source"), false);
        XpFileOperation::SetReadOnly(at("copy"), false);
    }
}

// With 2.5 pieces the reports are 0 before the first piece, 1 / 2.5 = 40 and 2 / 2.5 = 80 after
// the full ones, and 100 at the end.
TEST_F(XpBlockCopyTest, ReportsEachPieceAndSetsUpTheObserver) {
    WriteFile(at("source"), std::string(2 * kPiece + kPiece / 2, 'x'));
    RecordingObserver observer;
    // Stale values from an earlier use; the copy has to clear the flag and overwrite the
    // percentage.
    observer.flag = true;
    observer.percent = 55;
    ASSERT_EQ(XpFileOperation::CopyFile(fileAt(at("source")), at("copy"), &observer),
              kXpErrSuccess);
    EXPECT_EQ(observer.calls, (std::vector<double>{0, 40, 80, 100}));
    EXPECT_EQ(observer.percent, 100);
    EXPECT_FALSE(observer.flag);
    EXPECT_STREQ(observer.sourcePath.GetBuffer(), at("source").c_str());
    EXPECT_STREQ(observer.destinationPath.GetBuffer(), at("copy").c_str());
}

// Call 1 is the report at 0 percent, before any data is copied; call 2 comes after the first of
// two pieces. The target must be gone in both cases, and no further report may follow the one that
// cancelled.
TEST_F(XpBlockCopyTest, CancelledCopyLeavesNoTarget) {
    WriteFile(at("source"), std::string(2 * kPiece, 'x'));
    for (const std::size_t call : {1, 2}) {
        SCOPED_TRACE(call);
        RecordingObserver observer;
        observer.cancelAtCall = call;
        EXPECT_EQ(XpFileOperation::CopyFile(fileAt(at("source")), at("copy"), &observer),
                  kXpErrFileCancelled);
        EXPECT_EQ(observer.calls.size(), call);
        EXPECT_FALSE(Exists(at("copy")));
    }
}

TEST_F(XpBlockCopyTest, CopyOfAnOpenSourceReadsOnFromWhereItStands) {
    WriteFile(at("source"), "headerbody");
    // The raw pointer is kept only to reach the file's own methods; source owns the object and
    // deletes it.
    XpFile* file = new XpFile(at("source"));
    const XpSharedPtr<XpAbstractFile> source(file);
    ASSERT_EQ(file->Open(XpAbstractFile::kModeRead, 2), kXpErrSuccess);
    // Skips the six bytes of "header", so a copy that rewound the source would give "headerbody"
    // instead of "body".
    ASSERT_EQ(file->Seek(6, XpAbstractFile::kSeekBegin), kXpErrSuccess);
    EXPECT_EQ(XpFileOperation::CopyFile(source, at("copy"), nullptr), kXpErrSuccess);
    EXPECT_EQ(ContentsOf(at("copy")), "body");
    EXPECT_GE(file->GetCurrentPosition(), 0) << "a source the caller opened stays open";
}

// Each case must fail without changing the folder tree: no "new" file appears, the source is not
// emptied when it is also the target, and the folder behind the link keeps its contents.
TEST_F(XpBlockCopyTest, FailuresLeaveWhatThisCallDidNotMake) {
    WriteFile(at("source"), "source");
    fs::create_directories(at("folder"));
    WriteFile(at("folder/inside"), "kept");
    fs::create_directory_symlink(at("folder"), at("link-to-folder"));
    struct Case {
        const char* what;
        XpSharedPtr<XpAbstractFile> source;
        std::string to;
        XpError expected;
    };
    const std::vector<Case> cases = {
        {"no source", XpSharedPtr<XpAbstractFile>(), at("new"), kXpErrFileInvalidArgument},
        {"missing source", fileAt(at("missing")), at("new"), kXpErrFileNotFound},
        {"target is the source", fileAt(at("source")), at("source"), kXpErrFileInvalidArgument},
        {"target is a folder", fileAt(at("source")), at("folder"), kXpErrFileBadPath},
        {"target is a link to a folder", fileAt(at("source")), at("link-to-folder"),
         kXpErrFileBadPath},
    };
    // Taken after the setup, so any difference later comes from a copy. One snapshot serves all
    // cases because none of them may change anything.
    const auto before = DescribeTree(folder_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XpFileOperation::CopyFile(c.source, c.to, nullptr), c.expected);
        EXPECT_EQ(DescribeTree(folder_.Path()), before);
    }
}

// When the name is taken and renaming is allowed, a number is put before the extension, starting
// at 2 and going up until the name is free: with "report.txt" and "report (2).txt" present, the
// copy becomes "report (3).txt". Percent signs in a name must come through literally rather than
// be read as format codes.
TEST_F(XpBlockCopyTest, CopyIntoAFolderTakesAFreeNumberedName) {
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> existing;
        bool renameIfExists;
        XpError expected;
        std::string created; // empty: none
    };
    const std::vector<Case> cases = {
        {"free name", "report.txt", {}, true, kXpErrSuccess, "report.txt"},
        {"taken name", "report.txt", {"report.txt"}, true, kXpErrSuccess, "report (2).txt"},
        {"two taken names",
         "report.txt",
         {"report.txt", "report (2).txt"},
         true,
         kXpErrSuccess,
         "report (3).txt"},
        {"no extension", "report", {"report"}, true, kXpErrSuccess, "report (2)"},
        {"a name that reads as a format",
         "100%s %n.txt",
         {"100%s %n.txt"},
         true,
         kXpErrSuccess,
         "100%s %n (2).txt"},
        {"taken name, no renaming",
         "report.txt",
         {"report.txt"},
         false,
         kXpErrFileAlreadyExists,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("dst"));
        fs::create_directories(at("dst"));
        for (const std::string& name : c.existing) {
            WriteFile(at("dst/" + name), "existing");
        }
        // The source lies beside "dst", not in it, so it does not count among the names found
        // there.
        WriteFile(at(c.name), "new");
        // A marker value: a failed copy must not write to the returned path.
        XpStringT<char> newPath("untouched");

        EXPECT_EQ(XpFileOperation::CopyFile(fileAt(at(c.name)), at("dst"), c.renameIfExists,
                                            nullptr, &newPath),
                  c.expected);
        // The folder must hold the existing names plus at most the created one, so a stray or
        // half-made file fails the comparison.
        std::set<std::string> names(c.existing.begin(), c.existing.end());
        if (!c.created.empty()) {
            names.insert(c.created);
            EXPECT_STREQ(newPath.GetBuffer(), at("dst/" + c.created).c_str());
            EXPECT_EQ(ContentsOf(at("dst/" + c.created)), "new");
        } else {
            EXPECT_STREQ(newPath.GetBuffer(), "untouched");
        }
        EXPECT_EQ(NamesIn(at("dst")), names);
        for (const std::string& name : c.existing) {
            EXPECT_EQ(ContentsOf(at("dst/" + name)), "existing");
        }
    }
}

// A name in the folder is claimed before the copy has succeeded, so both a cancel and a missing
// source have to give it back. The folder must end up empty.
TEST_F(XpBlockCopyTest, FailedCopyIntoAFolderRemovesTheReservedName) {
    fs::create_directories(at("dst"));
    RecordingObserver observer;
    observer.cancelAtCall = 1;
    WriteFile(at("report.txt"), "new");
    EXPECT_EQ(
        XpFileOperation::CopyFile(fileAt(at("report.txt")), at("dst"), true, &observer, nullptr),
        kXpErrFileCancelled);
    EXPECT_EQ(
        XpFileOperation::CopyFile(fileAt(at("missing.txt")), at("dst"), true, nullptr, nullptr),
        kXpErrFileNotFound);
    EXPECT_EQ(NamesIn(at("dst")), std::set<std::string>{});
}

// In a join the reports come after the data is written, so there is none at 0 percent. The total
// is 3 + 5 + (kPiece + 8) = kPiece + 16 bytes, giving 3 and then 8 bytes done after the small
// sources. The big one needs two pieces, which is why index 2 appears twice.
TEST_F(XpBlockCopyTest, ConcatenationJoinsTheSourcesInOrder) {
    WriteFile(at("one"), "abc");
    WriteFile(at("two"), "defgh");
    WriteFile(at("big"), std::string(kPiece + 8, 'z'));
    RecordingObserver observer;
    ASSERT_EQ(XpFileOperation::ConcatenateFiles({at("one"), at("two"), at("big")}, at("joined"),
                                                &observer),
              kXpErrSuccess);
    EXPECT_EQ(ContentsOf(at("joined")), "abcdefgh" + std::string(kPiece + 8, 'z'));
    const double total = kPiece + 16;
    EXPECT_EQ(observer.calls,
              (std::vector<double>{300 / total, 800 / total, (kPiece + 8) * 100 / total, 100}));
    EXPECT_EQ(observer.indexes, (std::vector<std::uint64_t>{0, 1, 2, 2}));
    EXPECT_EQ(observer.count, 3u);
    EXPECT_STREQ(observer.destinationPath.GetBuffer(), at("joined").c_str());
}

// The sources before the stop stay in the target: "abc" is kept and "two" is never reached.
TEST_F(XpBlockCopyTest, ConcatenationStopsAtAMissingSourceOrACancel) {
    WriteFile(at("one"), "abc");
    WriteFile(at("two"), "defgh");
    EXPECT_EQ(XpFileOperation::ConcatenateFiles({at("one"), at("missing"), at("two")}, at("joined"),
                                                nullptr),
              kXpErrFileNotFound);
    EXPECT_EQ(ContentsOf(at("joined")), "abc");

    RecordingObserver observer;
    observer.cancelAtCall = 1;
    EXPECT_EQ(XpFileOperation::ConcatenateFiles({at("one"), at("two")}, at("joined"), &observer),
              kXpErrFileCancelled);
    // The target still held "abc" from the first join. Finding it once, not as "abcabc", shows
    // that a join starts the target afresh.
    EXPECT_EQ(ContentsOf(at("joined")), "abc");
}

// The source is cut short while it is being read: the join ends that source instead of
// waiting for bytes that no longer come.
TEST_F(XpBlockCopyTest, ConcatenationEndsASourceThatShrinks) {
    WriteFile(at("shrinking"), std::string(kPiece + 100, 's'));
    WriteFile(at("after"), "end");
    RecordingObserver observer;
    observer.onCall = [&](std::size_t call) {
        // The first report follows the first full piece, so the cut removes the 100 bytes that
        // were still to be read. The joined file therefore gets kPiece bytes of this source and
        // goes straight on to "end".
        if (call == 1) {
            truncate(at("shrinking").c_str(), 0);
        }
    };
    EXPECT_EQ(
        XpFileOperation::ConcatenateFiles({at("shrinking"), at("after")}, at("joined"), &observer),
        kXpErrSuccess);
    EXPECT_EQ(ContentsOf(at("joined")), std::string(kPiece, 's') + "end");
}

} // namespace
