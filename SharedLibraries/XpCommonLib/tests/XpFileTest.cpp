/*
 * Drives XpFile through opening, reading, writing, seeking, resizing, locking and dating real
 * files, and checks each returned XpError along with the bytes on disk. The fixture makes a folder
 * inside a ScopedTestHome, tests seed files there with plain streams, and results are mostly read
 * back the same way, independently of XpFile. Since writes can be buffered, contents are compared
 * after Close or after another call that writes them out. Steps that later ones depend on use
 * ASSERT, which ends the test at the first failure.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ScopedTestHome.h"
#include "XpFile.h"
#include "XpFileError.h"
#include "support/ScopedTimeZone.h"

namespace {

// Copies up to the first zero character, which is enough for the paths compared here.
std::string str(const XpStringT<char>& text) {
    return std::string(text.GetBuffer());
}

constexpr std::int32_t kRead = XpAbstractFile::kModeRead;
constexpr std::int32_t kWrite = XpAbstractFile::kModeWrite;
constexpr std::int32_t kReadWrite = kRead | kWrite;

class XpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = home_.Root() + "/files";
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its folder.
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    }

    std::string pathOf(const char* name) const { return folder_ + "/" + name; }

    // Binary mode keeps the bytes exactly as given, which the byte order tests rely on.
    void writeFile(const std::string& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }

    // Returns an empty string for a file that cannot be opened, so the open-mode test checks
    // exists first.
    static std::string readFile(const std::string& path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream),
                           std::istreambuf_iterator<char>());
    }

    // Any failure of stat counts as missing, including a missing parent folder.
    static bool exists(const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0;
    }

    ScopedTestHome home_;
    std::string folder_;
};

TEST_F(XpFileTest, OpenModesAndTheirResults) {
    struct Case {
        const char* name;
        bool existing;
        std::int32_t mode;
        XpError result;
        bool existsAfter;
        const char* contentsAfter;
    };
    // Write alone empties an existing file, while read and write together keep "abcd". Both create
    // a missing file; read alone does not. A mode without a read or write bit is refused before
    // the file is touched. With the parent folder missing, both writing modes report a write
    // failure and reading reports not found.
    const Case cases[] = {
        {"missing-rw", false, kReadWrite, kXpErrSuccess, true, ""},
        {"existing-rw", true, kReadWrite, kXpErrSuccess, true, "abcd"},
        {"existing-w", true, kWrite, kXpErrSuccess, true, ""},
        {"missing-w", false, kWrite, kXpErrSuccess, true, ""},
        {"existing-r", true, kRead, kXpErrSuccess, true, "abcd"},
        {"existing-r-text", true, kRead | XpAbstractFile::kModeText, kXpErrSuccess, true, "abcd"},
        {"missing-r", false, kRead, kXpErrFileNotFound, false, ""},
        {"no-access-mode", true, 0, kXpErrFileInvalidArgument, true, "abcd"},
        {"text-only", true, XpAbstractFile::kModeText, kXpErrFileInvalidArgument, true, "abcd"},
        {"no-folder/file", false, kWrite, kXpErrFileWriteFailed, false, ""},
        {"no-folder/file", false, kReadWrite, kXpErrFileWriteFailed, false, ""},
        {"no-folder/file", false, kRead, kXpErrFileNotFound, false, ""},
    };
    for (const Case& c : cases) {
        // The mode is part of the trace because "no-folder/file" appears three times.
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        const std::string path = pathOf(c.name);
        if (c.existing) {
            writeFile(path, "abcd");
        }
        XpFile file(path.c_str());
        EXPECT_EQ(file.Open(c.mode, 0), c.result);
        // The position is -1 while no file is open, so it shows whether Open left a stream behind.
        EXPECT_EQ(file.GetCurrentPosition() >= 0, c.result == kXpErrSuccess);
        if (c.result == kXpErrSuccess) {
            // Closing a file that is not open is itself an error, so this is done only after a
            // successful Open.
            EXPECT_EQ(file.Close(), kXpErrSuccess);
        }
        EXPECT_EQ(exists(path), c.existsAfter);
        if (c.existsAfter) {
            EXPECT_EQ(readFile(path), c.contentsAfter);
        }
    }
}

TEST_F(XpFileTest, FoldersCannotBeOpenedForWriting) {
    XpFile file(folder_.c_str());
    // A folder is told apart from other failures to write: a missing parent gives
    // kXpErrFileWriteFailed instead.
    EXPECT_EQ(file.Open(kWrite, 0), kXpErrFileBadPath);
    EXPECT_EQ(file.Open(kReadWrite, 0), kXpErrFileBadPath);
}

TEST_F(XpFileTest, OpenCloseStateIsChecked) {
    const std::string first = pathOf("first");
    const std::string second = pathOf("second");
    writeFile(second, "second");
    XpFile file(first.c_str());
    EXPECT_EQ(file.Close(), kXpErrFileCloseFailed);
    ASSERT_EQ(file.Open(kWrite, 0), kXpErrSuccess);
    // Opening again without a new path is refused and leaves the first opening intact, as the
    // following write shows.
    EXPECT_EQ(file.Open(kWrite, 0), kXpErrFileAlreadyOpen);
    ASSERT_EQ(file.Write("1", 1, nullptr), kXpErrSuccess);

    // Opening another path closes the first file, its buffered byte written out.
    ASSERT_EQ(file.Open(second.c_str(), kRead, 0), kXpErrSuccess);
    EXPECT_EQ(readFile(first), "1");
    char buffer[6];
    // Asking for exactly the six bytes that are there succeeds; the end of the file is reported
    // only when fewer bytes arrive than were asked for.
    EXPECT_EQ(file.Read(buffer, 6, nullptr), kXpErrSuccess);
    EXPECT_EQ(std::string(buffer, 6), "second");
    // Open with a path also replaces the stored one, so a later Open without a path would use the
    // second file.
    EXPECT_EQ(str(file.GetPath()), second);
    EXPECT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_EQ(file.Close(), kXpErrFileCloseFailed);
}

TEST_F(XpFileTest, ReadAndWriteCheckTheirArgumentsAndTheStream) {
    XpFile file(pathOf("args").c_str());
    char byte = 0;
    std::int64_t count = -1;
    // Before Open, the calls on the stream all report a bad path, even though the arguments given
    // here are valid.
    EXPECT_EQ(file.Read(&byte, 1, &count), kXpErrFileBadPath);
    EXPECT_EQ(file.Write(&byte, 1, &count), kXpErrFileBadPath);
    EXPECT_EQ(file.Flush(), kXpErrFileBadPath);
    EXPECT_EQ(file.Seek(0, XpAbstractFile::kSeekBegin), kXpErrFileBadPath);
    EXPECT_EQ(file.GetCurrentPosition(), -1);
    ASSERT_EQ(file.Open(kReadWrite, 0), kXpErrSuccess);
    // The file is open now, so these results come from the argument checks: a zero length and a
    // null buffer are each refused.
    EXPECT_EQ(file.Read(&byte, 0, &count), kXpErrFileInvalidArgument);
    EXPECT_EQ(file.Read(nullptr, 1, &count), kXpErrFileInvalidArgument);
    EXPECT_EQ(file.Write(&byte, 0, &count), kXpErrFileInvalidArgument);
    EXPECT_EQ(file.Write(nullptr, 1, &count), kXpErrFileInvalidArgument);
    // 7 is not accepted as a seek origin.
    EXPECT_EQ(file.Seek(0, 7), kXpErrFileInvalidArgument);
}

TEST_F(XpFileTest, AShortReadReportsTheEndWithTheCountAndStaysUsable) {
    const std::string path = pathOf("short");
    writeFile(path, "abcd");
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kRead, 0), kXpErrSuccess);
    char buffer[10] = {};
    std::int64_t count = -1;
    // Ten bytes are asked for and four exist. The result is end of file, yet the count and the
    // first four bytes of the buffer are valid, so a caller must not discard them.
    EXPECT_EQ(file.Read(buffer, 10, &count), kXpErrFileEndOfFile);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(file.Read(buffer, 1, &count), kXpErrFileEndOfFile);
    EXPECT_EQ(count, 0);
    // Seeking must lift the end-of-file state, or the next read would fail again.
    ASSERT_EQ(file.Seek(1, XpAbstractFile::kSeekBegin), kXpErrSuccess);
    // From position 1, three bytes reach position 4, the exact end, without being short.
    EXPECT_EQ(file.Read(buffer, 3, &count), kXpErrSuccess);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    EXPECT_EQ(file.GetCurrentPosition(), 4);
}

TEST_F(XpFileTest, WritingIntoAFileOpenedForReadingFails) {
    const std::string path = pathOf("readonly-stream");
    writeFile(path, "abcd");
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kRead, 0), kXpErrSuccess);
    std::int64_t count = -1;
    // WriteFlush is used so that the refusal cannot stay hidden in a buffer.
    EXPECT_EQ(file.WriteFlush("x", 1, &count), kXpErrFileAccessDenied);
    // The failed write must not make Close fail too.
    EXPECT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_EQ(readFile(path), "abcd");
}

TEST_F(XpFileTest, ReadingAndWritingAlternateOnOneStream) {
    const std::string path = pathOf("alternate");
    writeFile(path, "abcd");
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kReadWrite, 0), kXpErrSuccess);
    char byte = 0;
    // Reading takes position 0 to 1, the write replaces 'b' at 1, and the next read finds 'c' at
    // 2. No Seek is made in between, so changing direction on the stream is left to XpFile.
    ASSERT_EQ(file.Read(&byte, 1, nullptr), kXpErrSuccess);
    EXPECT_EQ(byte, 'a');
    ASSERT_EQ(file.Write("X", 1, nullptr), kXpErrSuccess);
    ASSERT_EQ(file.Read(&byte, 1, nullptr), kXpErrSuccess);
    EXPECT_EQ(byte, 'c');
    ASSERT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_EQ(readFile(path), "aXcd");
}

TEST_F(XpFileTest, SizesOpenAndClosed) {
    const std::string path = pathOf("sizes");
    XpFile missing(path.c_str());
    // -1 stands for a size that cannot be determined, which keeps it apart from an empty file's 0.
    EXPECT_EQ(missing.GetSize(), -1);

    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kWrite, 0), kXpErrSuccess);
    ASSERT_EQ(file.Write("abcdef", 6, nullptr), kXpErrSuccess);
    ASSERT_EQ(file.Seek(2, XpAbstractFile::kSeekBegin), kXpErrSuccess);
    // All six written bytes count, even if some are still buffered, and asking must not move the
    // position away from 2.
    EXPECT_EQ(file.GetSize(), 6);
    EXPECT_EQ(file.GetCurrentPosition(), 2);
    ASSERT_EQ(file.Write("Z", 1, nullptr), kXpErrSuccess);
    // The pending 'Z' must survive the cut: "abcdef" becomes "abZdef" and then "abZd".
    EXPECT_EQ(file.SetSize(4), kXpErrSuccess);
    ASSERT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_EQ(readFile(path), "abZd");
    // The file is closed from here on, so size and resizing work through the path. Growing from 4
    // to 8 is allowed as well.
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_EQ(file.SetSize(8), kXpErrSuccess);
    EXPECT_EQ(file.GetSize(), 8);
}

TEST_F(XpFileTest, ByteOrderOfIntegers) {
    const std::string path = pathOf("ints");
    writeFile(path, std::string("\x12\x34\x56\x78", 4));
    struct Case {
        std::int32_t before; // order set with the constructor; 0 leaves it unset
        std::int32_t endian; // order passed to ReadInt
        unsigned short value;
    };
    // The first two bytes are 12 34, which read as 0x1234 in big-endian order and 0x3412 in
    // little-endian order. The row with no order set assumes a little-endian machine: the native
    // value 0x3412 is swapped to 0x1234.
    const Case cases[] = {
        {0, XpAbstractFile::kEndianBig, 0x1234},
        {0, XpAbstractFile::kEndianLittle, 0x3412},
        {0, XpAbstractFile::kEndianKeep, 0x1234}, // unset counts as foreign: swapped
        {XpAbstractFile::kEndianLittle, XpAbstractFile::kEndianKeep, 0x3412},
        {XpAbstractFile::kEndianLittle, 0, 0x3412}, // refused orders keep the current one
        {XpAbstractFile::kEndianLittle, 4, 0x3412},
        {XpAbstractFile::kEndianBig, 4, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.endian);
        // A new object for each row, so an order kept from an earlier row cannot affect the next
        // and reading starts at the first byte.
        std::unique_ptr<XpFile> file = c.before == 0
                                           ? std::make_unique<XpFile>(path.c_str())
                                           : std::make_unique<XpFile>(path.c_str(), c.before);
        ASSERT_EQ(file->Open(kRead, 0), kXpErrSuccess);
        unsigned short value = 0;
        EXPECT_EQ(file->ReadInt(value, c.endian), kXpErrSuccess);
        EXPECT_EQ(value, c.value);
    }

    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kRead, 0), kXpErrSuccess);
    unsigned int word = 0;
    EXPECT_EQ(file.ReadInt(word, XpAbstractFile::kEndianBig), kXpErrSuccess);
    EXPECT_EQ(word, 0x12345678u);
    unsigned char byte = 0;
    // The four-byte read above used up the file, so even one more byte is a short read.
    EXPECT_EQ(file.ReadInt(byte, XpAbstractFile::kEndianLittle), kXpErrFileEndOfFile);
}

TEST_F(XpFileTest, SetFileEndianRefusesUnknownOrders) {
    XpFile file;
    // 0 and 4 are refused with an error here, whereas ReadInt takes them silently and keeps its
    // current order. kEndianKeep is a valid argument to both.
    EXPECT_EQ(file.SetFileEndian(0), kXpErrGeneric);
    EXPECT_EQ(file.SetFileEndian(4), kXpErrGeneric);
    EXPECT_EQ(file.SetFileEndian(XpAbstractFile::kEndianBig), kXpErrSuccess);
    EXPECT_EQ(file.SetFileEndian(XpAbstractFile::kEndianKeep), kXpErrSuccess);
}

TEST_F(XpFileTest, WrittenIntegersReadBackInEitherOrder) {
    const std::string path = pathOf("written");
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kWrite, 0), kXpErrSuccess);
    // The argument's type decides how many bytes are written: 4, 2, 8 and 1 here, 15 in all. The
    // casts make those widths explicit.
    EXPECT_EQ(file.WriteInt(static_cast<int>(0x01020304), XpAbstractFile::kEndianBig),
              kXpErrSuccess);
    EXPECT_EQ(file.WriteInt(static_cast<short>(0x0506), XpAbstractFile::kEndianLittle),
              kXpErrSuccess);
    EXPECT_EQ(file.WriteInt(0x0708090A0B0C0D0EULL, XpAbstractFile::kEndianBig), kXpErrSuccess);
    EXPECT_EQ(file.WriteInt('z', XpAbstractFile::kEndianBig), kXpErrSuccess);
    ASSERT_EQ(file.Close(), kXpErrSuccess);
    // The little-endian short 0x0506 is stored as 06 05; the others have their highest byte first.
    // The escape \x0E ends before 'z' because 'z' is not a hexadecimal digit.
    EXPECT_EQ(readFile(path),
              std::string("\x01\x02\x03\x04\x06\x05\x07\x08\x09\x0A\x0B\x0C\x0D\x0Ez", 15));

    // Values must be read with the same widths and orders as they were written, since the file
    // holds no description of them. The final 'z' stays unread.
    ASSERT_EQ(file.Open(kRead, 0), kXpErrSuccess);
    int word = 0;
    short half = 0;
    unsigned long long wide = 0;
    EXPECT_EQ(file.ReadInt(word, XpAbstractFile::kEndianBig), kXpErrSuccess);
    EXPECT_EQ(file.ReadInt(half, XpAbstractFile::kEndianLittle), kXpErrSuccess);
    EXPECT_EQ(file.ReadInt(wide, XpAbstractFile::kEndianBig), kXpErrSuccess);
    EXPECT_EQ(word, 0x01020304);
    EXPECT_EQ(half, 0x0506);
    EXPECT_EQ(wide, 0x0708090A0B0C0D0EULL);
}

TEST_F(XpFileTest, AnExclusiveOpenLocksTheFileAndASharedOneDoesNot) {
    const std::string path = pathOf("locked");
    writeFile(path, "x");
    // A flock lock belongs to the opening, not the process, so a second open in this same process
    // meets the conflict another program would. LOCK_NB returns at once instead of waiting, and
    // closing the descriptor gives up a lock that was obtained.
    const auto othersCanLock = [&path] {
        const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        close(descriptor);
        return locked;
    };
    XpFile file(path.c_str());
    // The second argument 0 asks for exclusive use, which takes the lock even for reading.
    ASSERT_EQ(file.Open(kRead, 0), kXpErrSuccess);
    EXPECT_FALSE(othersCanLock());
    ASSERT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_TRUE(othersCanLock());
    // A shared flock would also block LOCK_EX, so success here means that no flock is held at all.
    ASSERT_EQ(file.Open(kRead, 1), kXpErrSuccess);
    EXPECT_TRUE(othersCanLock());
}

// The zone stays set for the whole test, so dates are converted to file times and back under the
// same rules.
class XpFileDateTest : public XpFileTest {
protected:
    // Dates on both sides of a daylight-saving change.
    ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(XpFileDateTest, ModificationDateRoundTrip) {
    const std::string path = pathOf("dated");
    writeFile(path, "x");
    XpFile file(path.c_str());
    // New York is four hours behind UTC in July and five in January, so 13:05:09 is 17:05:09 UTC
    // in one and 18:05:09 in the other. A fixed offset would get one of them wrong by an hour.
    for (const XpDateTime& date :
         {XpDateTime(2019, 7, 1, 13, 5, 9), XpDateTime(2019, 1, 1, 13, 5, 9)}) {
        SCOPED_TRACE(static_cast<double>(date));
        EXPECT_EQ(file.SetDateTime(nullptr, &date, nullptr), kXpErrSuccess);
        XpDateTime modified;
        XpDateTime accessed;
        EXPECT_EQ(file.GetDateTime(nullptr, &modified, &accessed), kXpErrSuccess);
        EXPECT_EQ(modified, date);
        EXPECT_EQ(*file.GetLastModifiedDateTime(), date);
        // Setting the modification date must leave the access date alone, which is still that of
        // this test run.
        EXPECT_NE(accessed, date);
    }
    const XpDateTime accessed(2018, 3, 4, 5, 6, 7);
    EXPECT_EQ(file.SetDateTime(nullptr, nullptr, &accessed), kXpErrSuccess);
    EXPECT_EQ(*file.GetLastAccessDateTime(), accessed);
    // The reverse holds too: the modification date keeps the January value from the last pass of
    // the loop.
    EXPECT_EQ(*file.GetLastModifiedDateTime(), XpDateTime(2019, 1, 1, 13, 5, 9));
}

TEST_F(XpFileDateTest, PendingWritesDoNotOverrideTheSetDate) {
    const std::string path = pathOf("pending");
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(kWrite, 0), kXpErrSuccess);
    ASSERT_EQ(file.Write("data", 4, nullptr), kXpErrSuccess);
    const XpDateTime date(2019, 7, 1, 13, 5, 9);
    // The four bytes may still be buffered. If they reached the file after the date was set, the
    // system would stamp it with the current time and the check after Close would fail.
    EXPECT_EQ(file.SetDateTime(nullptr, &date, nullptr), kXpErrSuccess);
    ASSERT_EQ(file.Close(), kXpErrSuccess);
    EXPECT_EQ(*file.GetLastModifiedDateTime(), date);
}

TEST_F(XpFileDateTest, CreationDatesCannotBeSet) {
    const std::string path = pathOf("created");
    writeFile(path, "x");
    XpFile file(path.c_str());
    const XpDateTime modified(2019, 7, 1, 13, 5, 9);
    const XpDateTime created(2020, 1, 1, 0, 0, 0);
    // With nothing to set, the call succeeds.
    EXPECT_EQ(file.SetDateTime(nullptr, nullptr, nullptr), kXpErrSuccess);
    // The error concerns the creation date alone: the modification date passed with it is still
    // applied, as the next check shows.
    EXPECT_EQ(file.SetDateTime(&created, &modified, nullptr), kXpErrGeneric);
    EXPECT_EQ(*file.GetLastModifiedDateTime(), modified);
    EXPECT_EQ(file.SetDateTime(&created, nullptr, nullptr), kXpErrGeneric);
    EXPECT_EQ(*file.GetLastModifiedDateTime(), modified);
    EXPECT_TRUE(file.GetCreationDateTime()->IsValid());

    // A default-constructed date is invalid; passing it is an error and leaves the file's date
    // unchanged.
    const XpDateTime invalid;
    EXPECT_EQ(file.SetDateTime(nullptr, &invalid, nullptr), kXpErrGeneric);
    EXPECT_EQ(*file.GetLastModifiedDateTime(), modified);
}

TEST_F(XpFileDateTest, DatesOfAMissingFile) {
    XpFile file(pathOf("missing").c_str());
    XpDateTime created;
    EXPECT_EQ(file.GetDateTime(&created, nullptr, nullptr), kXpErrFileNotFound);
    // The getter still returns an object that can be dereferenced, so callers test IsValid rather
    // than the pointer.
    EXPECT_FALSE(file.GetCreationDateTime()->IsValid());
    const XpDateTime date(2019, 7, 1, 13, 5, 9);
    // Setting reports the generic error for a missing file, where GetDateTime above reports not
    // found.
    EXPECT_EQ(file.SetDateTime(nullptr, &date, nullptr), kXpErrGeneric);
}

TEST_F(XpFileTest, NamesAndAttributes) {
    const std::string hidden = pathOf(".hidden.txt");
    writeFile(hidden, "x");
    XpFile file(hidden.c_str());
    EXPECT_TRUE(file.IsHidden());
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDir());
    // Only the last extension is dropped: ".hidden.txt" becomes ".hidden", with its leading dot
    // kept.
    EXPECT_EQ(std::string(file.GetVisibleName().GetBuffer()), ".hidden");
    EXPECT_FALSE(file.IsReadOnly());
    // The mode changes behind the object's back, so IsReadOnly has to ask the disk again rather
    // than repeat its earlier answer.
    ASSERT_EQ(chmod(hidden.c_str(), 0444), 0);
    EXPECT_TRUE(file.IsReadOnly());

    // This file is not created: both answers come from the name alone.
    XpFile visible(pathOf("visible.txt").c_str());
    EXPECT_FALSE(visible.IsHidden());
    EXPECT_EQ(std::string(visible.GetVisibleName().GetBuffer()), "visible");
}

} // namespace
