/*
 * Tests how XpDir lists, counts, sizes and describes a folder, and how XpFileOperation::RemoveDir
 * deletes one. The fixture builds a small tree of files, nested folders and links in a temporary
 * folder, and gtest constructs it anew for each test, so a test may add or delete entries freely.
 * The filter table goes through enumerate, which drives StartEnum, then EnumNext until it gives
 * null, then FinishEnum, and returns the entries as a map. The other tests call XpDir or RemoveDir
 * directly. Expected counts and sizes follow from the tree, so a change to the fixture's entries
 * changes those numbers too.
 */
#include "XpDir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "XpFileOperation.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Counts what a removal reports.
class CountingObserver : public IXpFileOpProgressObserver {
public:
    // With false returned on each call, the recursive removal below still runs to its end and
    // reports success.
    bool OnProgress(double) override {
        ++calls;
        return false;
    }
    int calls = 0;
};

class XpDirTest : public ::testing::Test {
protected:
    XpDirTest() {
        // report.txt reports a.log report/report-inner.txt sub/report.md sub/deeper/x.log
        // plus a link to the folder sub and a link to the file a.log.
        writeFile(at("report.txt"), "12345");
        // The files have different lengths, 5, 3, 1, 2, 4 and 6 bytes, so a wrong total in the
        // size test hints at which file was missed or taken twice.
        writeFile(at("reports"), "123");
        writeFile(at("a.log"), "1");
        fs::create_directory(at("report"));
        writeFile(at("report/report-inner.txt"), "12");
        fs::create_directories(at("sub/deeper"));
        writeFile(at("sub/report.md"), "1234");
        writeFile(at("sub/deeper/x.log"), "123456");
        fs::create_directory_symlink(at("sub"), at("sub-link"));
        fs::create_symlink(at("a.log"), at("log-link"));
    }

    std::string at(const std::string& name) const { return folder_ / name; }

    // What an enumeration yields: each entry's path below the folder, and whether it came
    // as a folder.
    std::map<std::string, bool> enumerate(std::int32_t filter, const char* pattern) {
        XpDir dir(folder_.Path().c_str());
        std::map<std::string, bool> entries;
        EXPECT_EQ(dir.StartEnum(filter, pattern), kXpErrSuccess);
        for (XpSharedPtr<XpAbstractFSObj> entry = dir.EnumNext(); entry.get() != nullptr;
             entry = dir.EnumNext()) {
            const std::string path = entry->GetIdentifier().GetBuffer();
            // The size plus one also drops the separator: below "/t/dir", the entry
            // "/t/dir/sub/report.md" becomes "sub/report.md". A map would silently keep the first
            // of two equal paths, so the result of emplace is kept to catch duplicates.
            const auto inserted =
                entries.emplace(path.substr(folder_.Path().string().size() + 1), entry->IsDir());
            EXPECT_TRUE(inserted.second) << path << " came twice";
        }
        EXPECT_EQ(dir.FinishEnum(), kXpErrSuccess);
        return entries;
    }

    TempFolder folder_;
};

TEST_F(XpDirTest, FilterSelectsEntriesAndEntersOnlyRejectedFolders) {
    struct Case {
        std::int32_t filter;
        const char* pattern;
        std::map<std::string, bool> expected;
    };
    // The value 1 lets folders through and 2 the other entries, links to folders included:
    // sub-link comes as false under 3 and 2 and is missing under 1. An accepted folder is not
    // entered, so filter 3 yields sub but not sub/report.md, while filter 2 rejects sub and goes
    // down as far as sub/deeper/x.log.
    const Case cases[] = {
        {3,
         "",
         {{"report.txt", false},
          {"reports", false},
          {"a.log", false},
          {"report", true},
          {"sub", true},
          {"sub-link", false},
          {"log-link", false}}},
        {2,
         "",
         {{"report.txt", false},
          {"reports", false},
          {"a.log", false},
          {"report/report-inner.txt", false},
          {"sub/report.md", false},
          {"sub/deeper/x.log", false},
          {"sub-link", false},
          {"log-link", false}}},
        {1, "", {{"report", true}, {"sub", true}}},
        {0x202,
         "report",
         {{"report.txt", false}, {"reports", false}, {"report/report-inner.txt", false}}},
        {0x402, ".log", {{"a.log", false}, {"sub/deeper/x.log", false}}},
        {0x102, "reports", {{"reports", false}}},
        {0x101, "sub", {{"sub", true}}},
        {0x401, "deeper", {{"sub/deeper", true}}},
        {0x602,
         "report",
         {{"report.txt", false}, {"reports", false}, {"report/report-inner.txt", false}}},
        {0x202, "REPORT", {}},
        {0, "", {}},
    };
    // With 0x401 and "deeper" the folder sub is rejected by its name and therefore entered, which
    // is how sub/deeper is reached; filter 1 alone takes sub and stops there. Case matters, as
    // "REPORT" finds nothing, and filter 0 accepts no entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.filter << " " << c.pattern);
        EXPECT_EQ(enumerate(c.filter, c.pattern), c.expected);
    }
}

TEST_F(XpDirTest, EnumerationNeedsAStart) {
    XpDir dir(folder_.Path().c_str());
    EXPECT_EQ(dir.EnumNext().get(), nullptr);
    EXPECT_EQ(dir.FinishEnum(), kXpErrFileBadPath);
    // Constructing an XpDir on a missing path or on a file is allowed; StartEnum is the call that
    // refuses it, with one error for both.
    EXPECT_EQ(XpDir(at("missing").c_str()).StartEnum(3, ""), kXpErrFileEnumFailed);
    EXPECT_EQ(XpDir(at("a.log").c_str()).StartEnum(3, ""), kXpErrFileEnumFailed);

    ASSERT_EQ(dir.StartEnum(3, ""), kXpErrSuccess);
    ASSERT_NE(dir.EnumNext().get(), nullptr);
    ASSERT_EQ(dir.StartEnum(1, ""), kXpErrSuccess) << "a new start ends the running enumeration";
    // The new enumeration begins from the top with its own filter: report and sub make 2, and
    // sub/deeper is not reached because sub is accepted.
    int folders = 0;
    for (XpSharedPtr<XpAbstractFSObj> entry = dir.EnumNext(); entry.get() != nullptr;
         entry = dir.EnumNext()) {
        ++folders;
    }
    EXPECT_EQ(folders, 2);
    // Asking again past the end gives null once more and does not end the enumeration: the first
    // FinishEnum still succeeds, and the second finds nothing left to finish.
    EXPECT_EQ(dir.EnumNext().get(), nullptr);
    EXPECT_EQ(dir.FinishEnum(), kXpErrSuccess);
    EXPECT_EQ(dir.FinishEnum(), kXpErrFileBadPath);
}

TEST_F(XpDirTest, CountAndSizeTakeSubFoldersButNotLinkedOnes) {
    fs::create_directories(at("count/sub"));
    writeFile(at("count/file"), "x");
    writeFile(at("count/sub/one"), "x");
    writeFile(at("count/sub/two"), "x");
    // With sub-folders the count is file, sub, sub/one and sub/two; without them it is file and
    // sub. The counted folder itself is left out.
    EXPECT_EQ(XpDir(at("count").c_str()).GetCountOfObjects(true), 4u);
    EXPECT_EQ(XpDir(at("count").c_str()).GetCountOfObjects(false), 2u);
    EXPECT_EQ(XpDir(at("missing").c_str()).GetCountOfObjects(true), 0u);

    // The three one-byte files made above would otherwise add to the size. Removing sub-link
    // deletes the link and leaves the folder sub in place.
    fs::remove_all(at("count"));
    fs::remove(at("sub-link")); // a link to a folder is sized as its target
    // 5 + 3 + 1 + 2 + 4 + 6, and the link to a.log counts its target's single byte.
    EXPECT_EQ(XpDir(folder_.Path().c_str()).GetSize(), 22);
    EXPECT_EQ(XpDir(at("missing").c_str()).GetSize(), -1);
}

TEST_F(XpDirTest, FolderAnswersAsAFolder) {
    XpDir dir(at("sub").c_str());
    EXPECT_TRUE(dir.IsDir());
    EXPECT_FALSE(dir.IsFile());
    EXPECT_EQ(dir.GetVisibleName(), "sub");
    EXPECT_FALSE(dir.IsHidden());
    // No entry called .hidden was created, so the answer has to come from the name and not from
    // the disk.
    EXPECT_TRUE(XpDir(at(".hidden").c_str()).IsHidden());
}

TEST_F(XpDirTest, RecursiveRemoveDeletesLinksButNeverWhatTheyPointTo) {
    // The fixture's own links point inside the folder that is removed, so they could not show a
    // removal that follows links. These two point to a folder and a file that must survive.
    TempFolder outside;
    writeFile(outside / "keep", "kept");
    fs::create_directory_symlink(outside.Path(), at("sub/outside-link"));
    fs::create_symlink(outside / "keep", at("report/keep-link"));

    // The fixture's 11 entries and the two links added here make up the 13: a link counts as one
    // item, and what lies behind it is not counted.
    CountingObserver observer;
    EXPECT_EQ(XpFileOperation::RemoveDir(folder_.Path().c_str(), true, &observer), kXpErrSuccess);
    EXPECT_FALSE(fs::exists(folder_.Path()));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    // 13 entries below the folder plus the folder itself.
    EXPECT_EQ(observer.count, 14u);
    EXPECT_EQ(observer.index, 14u);
    EXPECT_EQ(observer.sourcePath, folder_.Path().c_str());
    EXPECT_GE(observer.calls, 14);
}

TEST_F(XpDirTest, RemoveWithoutRecursionTakesAnEmptyFolderOnly) {
    // One observer serves both removals, so its calls add up: one for the refused folder, then two
    // more for the empty one. The count of 1 is the empty folder itself.
    CountingObserver observer;
    EXPECT_EQ(XpFileOperation::RemoveDir(at("sub").c_str(), false, &observer),
              kXpErrFileDirNotEmpty);
    EXPECT_EQ(observer.calls, 1);
    fs::create_directory(at("empty"));
    EXPECT_EQ(XpFileOperation::RemoveDir(at("empty").c_str(), false, &observer), kXpErrSuccess);
    EXPECT_EQ(observer.count, 1u);
    EXPECT_EQ(observer.calls, 3);
    EXPECT_FALSE(fs::exists(at("empty")));
}

} // namespace
