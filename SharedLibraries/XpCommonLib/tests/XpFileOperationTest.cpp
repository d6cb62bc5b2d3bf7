/*
 * Runs XpFileOperation on real files and folders and checks both the result it returns and what is
 * left on disk. A test builds its starting state in folder_ with std::filesystem and the helpers,
 * makes the calls, then inspects the disk by means that do not go through XpFileOperation. Several
 * tests walk a table whose rows share one folder, so the order of the rows can matter. Tests that
 * need a refusal take the write permission from a folder and skip for root, whom permission bits
 * do not stop.
 */
#include "XpFileOperation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file, white space included. A file that cannot be opened also gives an empty
// string, so comparing with "" would not tell an empty file from a missing one.
std::string contentsOf(const std::string& path) {
    std::ifstream stream(path);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that is destroyed at the end of the statement, so the text is on its
// way to the file and the file closed before the next call looks at it. Existing contents are
// replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Collects bare names without descending into subfolders. The set makes comparisons independent of
// the order in which the directory is listed.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

// Takes the owner's write permission from a folder for the length of a scope.
class ReadOnlyFolder {
public:
    // Creates the folder if it is missing and keeps an existing one with its contents. A test that
    // needs a file inside must write it before constructing this object.
    explicit ReadOnlyFolder(const std::string& path) : path_(path) {
        fs::create_directories(path_);
        // Only the owner's write bit goes. Reading and searching stay allowed, so entries can
        // still be looked up and a refusal comes from the attempted change alone.
        fs::permissions(path_, fs::perms::owner_write, fs::perm_options::remove);
    }
    // An object local to a test body is destroyed before the fixture's members, so the folder is
    // writable again by the time folder_ goes away.
    ~ReadOnlyFolder() { fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add); }

private:
    std::string path_;
};

// One call of a file operation on a path and the result it must give.
struct PathCase {
    // Shown by SCOPED_TRACE when the row fails, since all rows share the same EXPECT_EQ line.
    const char* what;
    std::string path;
    XpError expected;
};

// Runs the cases in order: a case may rely on what the ones before it did.
template <typename Operation>
void expectResults(Operation operation, const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A mismatch does not stop the loop, so when one row fails, later rows that build on it
        // may fail as well.
        EXPECT_EQ(operation(c.path.c_str()), c.expected);
    }
}

class XpFileOperationTest : public ::testing::Test {
protected:
    // Only builds the path and creates nothing. The name may contain slashes, as in "missing/new",
    // to point below the folder.
    std::string at(const std::string& name) const { return folder_ / name; }

    // googletest constructs a new fixture object for each test, so tests do not share this member.
    TempFolder folder_;
};

TEST_F(XpFileOperationTest, CreateNewFileResults) {
    writeFile(at("existing"), "kept");
    fs::create_directory(at("folder"));
    // An occupied name gives the same result whether a file or a folder holds it. A path whose
    // parent is missing or is itself a file gives the general failure instead.
    expectResults(XpFileOperation::CreateNewFile,
                  {
                      {"new name", at("new"), kXpErrSuccess},
                      {"existing file", at("existing"), kXpErrFileAlreadyExists},
                      {"existing folder", at("folder"), kXpErrFileAlreadyExists},
                      {"missing folder", at("missing/new"), kXpErrFileFailed},
                      {"below a file", at("existing/new"), kXpErrFileFailed},
                      {"empty path", "", kXpErrFileFailed},
                  });
    EXPECT_EQ(fs::file_size(at("new")), 0u);
    // The refused call must not have truncated the file that was already there.
    EXPECT_EQ(contentsOf(at("existing")), "kept");
}

TEST_F(XpFileOperationTest, CreateNewFileInAFolderThatRefusesWriting) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    const ReadOnlyFolder locked(at("locked"));
    // A refusal by permissions has its own result, distinct from the kXpErrFileFailed given for a
    // missing parent.
    EXPECT_EQ(XpFileOperation::CreateNewFile(at("locked/new").c_str()), kXpErrFileAccessDenied);
}

TEST_F(XpFileOperationTest, RemoveFileResults) {
    writeFile(at("file"), "x");
    writeFile(at("target"), "kept");
    // The target exists, so removing through the link by mistake would show up as a lost "target"
    // below.
    fs::create_symlink(at("target"), at("link"));
    fs::create_directory(at("folder"));
    // The second row repeats the first row's path: the file is gone by then, which is what makes
    // it the missing case.
    expectResults(XpFileOperation::removeFile,
                  {
                      {"file", at("file"), kXpErrSuccess},
                      {"missing file", at("file"), kXpErrFileNotFound},
                      {"link, not its target", at("link"), kXpErrSuccess},
                      {"folder", at("folder"), kXpErrFileRemoveFailed},
                      {"missing folder's file", at("missing/file"), kXpErrFileNotFound},
                      {"no volume", "", kXpErrFileVolumeUnavailable},
                  });
    EXPECT_EQ(contentsOf(at("target")), "kept");
    EXPECT_TRUE(fs::is_directory(at("folder")));
    EXPECT_EQ(XpFileOperation::removeFileWithoutUI(at("target").c_str(), true), kXpErrSuccess);
    // "file" and "link" went in the table and "target" in the call above, so the folder that
    // removeFile refused is all that remains.
    EXPECT_TRUE(namesIn(folder_.Path()) == std::set<std::string>{"folder"});
}

TEST_F(XpFileOperationTest, RemoveFileInAFolderThatRefusesWriting) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    fs::create_directory(at("locked"));
    // Written before the lock is taken, because afterwards the folder would refuse the new entry.
    writeFile(at("locked/file"), "x");
    const ReadOnlyFolder locked(at("locked"));
    // Deleting an entry needs write permission on the folder that holds it, not on the file. The
    // result is the general removal failure rather than access denied.
    EXPECT_EQ(XpFileOperation::removeFile(at("locked/file").c_str()), kXpErrFileRemoveFailed);
    // The file survived the refused removal, so the folder still counts as not empty.
    EXPECT_EQ(XpFileOperation::removeDir(at("locked").c_str()), kXpErrFileDirNotEmpty);
}

TEST_F(XpFileOperationTest, RemoveDirResults) {
    fs::create_directories(at("full/sub"));
    fs::create_directory(at("empty"));
    writeFile(at("file"), "x");
    EXPECT_EQ(XpFileOperation::removeDir(at("empty").c_str()), kXpErrSuccess);
    // The same path again, now missing. It shares its result with the attempt on a plain file
    // below, so this code alone does not tell the two apart.
    EXPECT_EQ(XpFileOperation::removeDir(at("empty").c_str()), kXpErrFileRemoveFailed);
    EXPECT_EQ(XpFileOperation::removeDir(at("full").c_str()), kXpErrFileDirNotEmpty);
    EXPECT_EQ(XpFileOperation::removeDir(at("file").c_str()), kXpErrFileRemoveFailed);
    EXPECT_EQ(XpFileOperation::RemoveDir(at("full").c_str(), false, nullptr),
              kXpErrFileDirNotEmpty);
    // Both refused calls on "full" must leave the nested folder in place; a removal that started
    // with the children would fail here.
    EXPECT_TRUE(fs::is_directory(at("full/sub")));
}

TEST_F(XpFileOperationTest, MakeDirRecursivelyResults) {
    writeFile(at("file"), "x");
    // The lambda takes an XpStringT, so the const char* that expectResults passes is converted at
    // the call. "a/b/c" appears twice: the first row creates it and the second finds it. With the
    // trailing slash, "d/e/" reports an existing folder although nothing was there before, and the
    // check below confirms that d/e was made.
    expectResults(
        [](const XpStringT<char>& path) { return XpFileOperation::MakeDirRecursively(path); },
        {
            {"relative path", "relative/a/b", kXpErrFileMakeDirFailed},
            {"empty path", "", kXpErrFileMakeDirFailed},
            {"missing parents", at("a/b/c"), kXpErrSuccess},
            {"existing folder", at("a/b/c"), kXpErrFileAlreadyExists},
            {"trailing slash", at("d/e/"), kXpErrFileAlreadyExists},
            {"below a file", at("file/sub"), kXpErrFilePathNotFound},
            {"existing file", at("file"), kXpErrFileAlreadyExists},
        });
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_TRUE(fs::is_directory(at("d/e")));
    // The refused relative path must not have created anything in the process's current directory.
    EXPECT_FALSE(fs::exists("relative"));
    // The intermediate folder needs all three owner bits, or nothing could be created below it.
    // The mask leaves out the group and other bits, which depend on the umask.
    EXPECT_EQ(fs::status(at("a/b")).permissions() & fs::perms::owner_all, fs::perms::owner_all);
}

TEST_F(XpFileOperationTest, MakeDirInAFolderThatRefusesWriting) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    const ReadOnlyFolder locked(at("locked"));
    EXPECT_EQ(XpFileOperation::MakeDir(at("locked/new").c_str()), kXpErrFileAccessDenied);
    // Two levels are missing here. The refusal at the first one, "new", is what gets reported.
    EXPECT_EQ(XpFileOperation::MakeDirRecursively(at("locked/new/deeper").c_str()),
              kXpErrFileAccessDenied);
}

TEST_F(XpFileOperationTest, RenameFileResults) {
    writeFile(at("source"), "moved");
    writeFile(at("occupied"), "kept");
    writeFile(at("stays"), "stays");
    fs::create_directories(at("folder/inner"));
    // The target is relative and does not exist yet: the link dangles until the first row renames
    // "source" to "source-moved". It keeps resolving after its own rename because it stays in the
    // same folder.
    fs::create_symlink("source-moved", at("link"));
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        XpError expected;
    };
    // The second row needs the first to have moved "source" away. A missing source and an occupied
    // target both count as a conflict, while a missing target folder is a plain rename failure.
    const Case cases[] = {
        {"file to a new name", at("source"), at("source-moved"), kXpErrSuccess},
        {"missing source", at("source"), at("anything"), kXpErrFileRenameConflict},
        {"existing target", at("stays"), at("occupied"), kXpErrFileRenameConflict},
        {"folder", at("folder"), at("folder-moved"), kXpErrSuccess},
        {"link, not its target", at("link"), at("link-moved"), kXpErrSuccess},
        {"into a missing folder", at("stays"), at("missing/stays"), kXpErrFileRenameFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XpFileOperation::RenameFile(c.from.c_str(), c.to.c_str()), c.expected);
    }
    EXPECT_EQ(contentsOf(at("source-moved")), "moved");
    EXPECT_EQ(contentsOf(at("occupied")), "kept");
    // "stays" is the source of two refused renames, so it must still be under its old name with
    // its text.
    EXPECT_EQ(contentsOf(at("stays")), "stays");
    EXPECT_TRUE(fs::is_directory(at("folder-moved/inner")));
    EXPECT_TRUE(fs::is_symlink(at("link-moved")));
    EXPECT_EQ(contentsOf(at("link-moved")), "moved");
}

TEST_F(XpFileOperationTest, RenameFileAcrossVolumesCopiesAndRemoves) {
    struct stat here {};
    struct stat there {};
    // A plain rename works only within one file system. Comparing st_dev shows whether /dev/shm is
    // a different one; if not, the copying path would not be exercised.
    if (stat("/dev/shm", &there) != 0 || stat(folder_.Path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second volume to move to";
    }
    fs::create_directories(at("tree/sub"));
    writeFile(at("tree/sub/file"), "data");
    // Relative to the link's own folder, so the copied link can resolve inside the copied tree.
    fs::create_symlink("sub/file", at("tree/link"));
    // Sets the mode explicitly to 0600, so that the later comparison does not depend on the umask
    // and a copy made with usual default permissions stands out.
    fs::permissions(at("tree/sub/file"), fs::perms::owner_read | fs::perms::owner_write);
    const std::string target = "/dev/shm/" + folder_.Path().filename().string();
    ASSERT_EQ(XpFileOperation::RenameFile(at("tree").c_str(), target.c_str()), kXpErrSuccess);
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ(contentsOf(target + "/sub/file"), "data");
    EXPECT_EQ(fs::status(target + "/sub/file").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(target + "/link"));
    // The target lies outside folder_, so the test has to delete it itself.
    fs::remove_all(target);
}

TEST_F(XpFileOperationTest, CreateTempFileNumbersNamesUpward) {
    // The name is prefix, number, suffix and extension, with the number padded to the given width:
    // width 8 gives "00000000". The file is really created, which is why the identical second call
    // moves on to "00000001".
    EXPECT_EQ(XpFileOperation::CreateTempFile(folder_.Path().c_str(), "", 8, "", ".tmp"),
              at("00000000.tmp").c_str());
    EXPECT_EQ(XpFileOperation::CreateTempFile(folder_.Path().c_str(), "", 8, "", ".tmp"),
              at("00000001.tmp").c_str());
    EXPECT_EQ(fs::file_size(at("00000000.tmp")), 0u);
    // Numbering starts again at zero, since no file with this prefix, suffix and extension exists.
    // Width 2 gives "00".
    EXPECT_EQ(XpFileOperation::CreateTempFile(folder_.Path().c_str(), "log-", 2, "-x", ".txt"),
              at("log-00-x.txt").c_str());
    // Null texts count as empty, which leaves just the one digit as the name.
    EXPECT_EQ(XpFileOperation::CreateTempFile(folder_.Path().c_str(), nullptr, 1, nullptr, nullptr),
              at("0").c_str());
    // A width of zero leaves no room for a number, and failure is reported as an empty name rather
    // than an error code.
    EXPECT_TRUE(
        XpFileOperation::CreateTempFile(folder_.Path().c_str(), "", 0, "", ".tmp").IsEmpty());
    EXPECT_TRUE(
        XpFileOperation::CreateTempFile(at("missing").c_str(), "", 8, "", ".tmp").IsEmpty());
    // The two failed calls must not have left files. The parentheses around the set keep the
    // preprocessor from splitting the macro argument at its commas.
    EXPECT_EQ(namesIn(folder_.Path()),
              (std::set<std::string>{"00000000.tmp", "00000001.tmp", "log-00-x.txt", "0"}));
}

TEST_F(XpFileOperationTest, CreateTempFileInAFolderThatRefusesWriting) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    const ReadOnlyFolder locked(at("locked"));
    EXPECT_TRUE(XpFileOperation::CreateTempFile(at("locked").c_str(), "", 8, "", ".tmp").IsEmpty());
    EXPECT_FALSE(XpFileOperation::IsDirWritable(at("locked").c_str()));
}

TEST_F(XpFileOperationTest, ExistenceTestsTellFilesFromFolders) {
    writeFile(at("file"), "x");
    fs::create_directory(at("folder"));
    fs::create_symlink(at("folder"), at("folder-link"));
    // Links are followed, so one whose target is missing counts as not existing.
    fs::create_symlink(at("nowhere"), at("dangling"));
    struct Case {
        std::string path;
        bool exists;
        bool isDir;
    };
    const Case cases[] = {
        {at("file"), true, false},       {at("folder"), true, true},
        {at("folder-link"), true, true}, {at("dangling"), false, false},
        {at("missing"), false, false},   {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as the opposite of the expected value, so the check below passes only if the call
        // writes the flag, even for paths that do not exist.
        bool isDir = !c.isDir;
        EXPECT_EQ(XpFileOperation::IsPathAvailable(c.path.c_str(), &isDir), c.exists);
        EXPECT_EQ(isDir, c.isDir);
        EXPECT_EQ(XpFileOperation::IsPathAvailable(c.path.c_str(), nullptr), c.exists);
        EXPECT_EQ(XpFileOperation::IsDirAvailable(c.path.c_str()), c.exists && c.isDir);
        EXPECT_EQ(XpFileOperation::IsFileAvailable(c.path.c_str()), c.exists && !c.isDir);
    }
    EXPECT_TRUE(XpFileOperation::IsDeviceAvailable(at("file").c_str()));
    // The path itself need not exist for its device to be available; an empty path has none.
    EXPECT_TRUE(XpFileOperation::IsDeviceAvailable(at("missing/deeper").c_str()));
    EXPECT_FALSE(XpFileOperation::IsDeviceAvailable(""));
}

TEST_F(XpFileOperationTest, FileWithoutExtensionIsFoundByItsNameBeginning) {
    writeFile(at("report.txt"), "x");
    fs::create_directory(at("summary.d"));
    // The extension of the argument is dropped and the rest compared with the beginning of each
    // name: "report.pdf" becomes "report", which begins "report.txt". "rep" matches in the same
    // way.
    EXPECT_TRUE(XpFileOperation::IsFileAvailableNoExt(at("report.pdf").c_str()));
    EXPECT_TRUE(XpFileOperation::IsFileAvailableNoExt(at("rep").c_str()));
    EXPECT_FALSE(XpFileOperation::IsFileAvailableNoExt(at("summary").c_str()))
        << "folders do not count";
    // The comparison is case-sensitive.
    EXPECT_FALSE(XpFileOperation::IsFileAvailableNoExt(at("Report").c_str()));
    EXPECT_FALSE(XpFileOperation::IsFileAvailableNoExt(at("missing/report").c_str()));
}

TEST_F(XpFileOperationTest, AttributesFollowTheNameAndTheOwnersWritePermission) {
    writeFile(at("file"), "x");
    // These paths need not exist: the leading dot of the last component decides, and a trailing
    // slash does not hide that component.
    EXPECT_TRUE(XpFileOperation::IsHidden("/a/.b"));
    EXPECT_FALSE(XpFileOperation::IsHidden("/a/b"));
    EXPECT_TRUE(XpFileOperation::IsHidden("/a/.b/"));
    // Being hidden follows from the name, so it cannot be switched on for a file called "file".
    EXPECT_EQ(XpFileOperation::SetHidden(at("file").c_str(), true), kXpErrFileNotSupported);

    EXPECT_FALSE(XpFileOperation::IsReadOnly(at("file").c_str()));
    EXPECT_TRUE(XpFileOperation::IsEnableReadWrite(at("file").c_str()));
    ASSERT_EQ(XpFileOperation::SetReadOnly(at("file").c_str(), true), kXpErrSuccess);
    EXPECT_TRUE(XpFileOperation::IsReadOnly(at("file").c_str()));
    EXPECT_FALSE(XpFileOperation::IsEnableReadWrite(at("file").c_str()));
    ASSERT_EQ(XpFileOperation::SetReadOnly(at("file").c_str(), false), kXpErrSuccess);
    EXPECT_FALSE(XpFileOperation::IsReadOnly(at("file").c_str()));
    EXPECT_EQ(XpFileOperation::SetReadOnly(at("missing").c_str(), true), kXpErrFileAttributeFailed);
    // False is also the answer for a missing file, so it does not prove that the file can be
    // written.
    EXPECT_FALSE(XpFileOperation::IsReadOnly(at("missing").c_str()));
    EXPECT_FALSE(XpFileOperation::IsEnableReadWrite(folder_.Path().c_str()));
}

TEST_F(XpFileOperationTest, WritableFolderTestLeavesNothingBehind) {
    fs::create_directory(at("empty"));
    EXPECT_TRUE(XpFileOperation::IsDirWritable(at("empty").c_str()));
    EXPECT_TRUE(fs::is_empty(at("empty")));
    // Removed so that the listing below holds a single name.
    fs::remove(at("empty"));

    // Occupies a name of the numbered form CreateTempFile makes, here with the prefix ".". The
    // writability test must neither overwrite or delete this file nor take it as a sign that the
    // folder is not writable.
    writeFile(at(".00000000.tmp"), "someone else's");
    EXPECT_TRUE(XpFileOperation::IsDirWritable(folder_.Path().c_str()));
    EXPECT_EQ(namesIn(folder_.Path()), std::set<std::string>{".00000000.tmp"});
    EXPECT_EQ(contentsOf(at(".00000000.tmp")), "someone else's");
    EXPECT_FALSE(XpFileOperation::IsDirWritable(at("missing").c_str()));
    EXPECT_FALSE(XpFileOperation::IsDirWritable(at(".00000000.tmp").c_str()));
}

TEST_F(XpFileOperationTest, TotalSizeCountsFilesThatCannotBeExaminedAsNothing) {
    writeFile(at("three"), "abc");
    writeFile(at("five"), "abcde");
    // 3 + 0 + 5 = 8. The pointers come from temporary strings, which live until the end of the
    // full expression and so outlast the call.
    EXPECT_EQ(XpFileOperation::getTotalSize(
                  {at("three").c_str(), at("missing").c_str(), at("five").c_str()}),
              8);
    EXPECT_EQ(XpFileOperation::getTotalSize({}), 0);
}

} // namespace
