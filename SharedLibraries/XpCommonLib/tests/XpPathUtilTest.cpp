/*
 * Checks XpPathUtil on Linux in two ways. Plain tests run tables of inputs and expected texts for
 * splitting, joining, comparing, trimming and displaying paths, with SCOPED_TRACE naming the row
 * that fails. The tests on the XpPathUtilFolderTest fixture touch real folders, and build the
 * locations they expect from the root of a ScopedTestHome. Results pass through str() to be
 * compared as std::string. The list of volume roots and the folders looked up by
 * GetEllipsisDisplayPath belong to the whole process, so the test that changes the list puts it
 * back, and a single test asks for the folders.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "IXpStringsManagersWrapper.h"
#include "ScopedTestHome.h"
#include "XpPathUtil.h"

namespace {

using Text = XpStringT<char>;

std::string str(const Text& text) {
    return std::string(text.GetBuffer());
}

// The mask drops the file type bits and keeps the permission, set-id and sticky bits. A path that
// cannot be read gives 0, which cannot be mistaken for the 0700 a caller expects.
unsigned permissionsOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A missing path and a regular file both give false. As stat follows links, a link to a folder
// counts as a folder.
bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Given a null buffer, realpath allocates the result with malloc, so it is copied and then freed
// here. On failure the pointer is null, the result is empty and free does nothing.
std::string executablePath() {
    char* real = realpath("/proc/self/exe", nullptr);
    const std::string path = real != nullptr ? real : "";
    free(real);
    return path;
}

// The folder keeps its closing slash and the extension its dot. The extension starts at the last
// dot of the last component: "a.tar.gz" gives "a.tar" and ".gz", while the dot in "/a/b.d/c"
// belongs to the folder. One closing slash is passed over, so "/a/b/" splits into "/a/" and "b". A
// name that starts with its only dot is all extension.
TEST(XpPathUtilTest, SplitPathSeparatesFolderNameAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/", "c", ".txt"},
        {"/a/b.d/c", "/a/b.d/", "c", ""},
        {"/a/b/", "/a/", "b", ""},
        {".profile", "", "", ".profile"},
        {"/", "/", "", ""},
        {"a.tar.gz", "", "a.tar", ".gz"},
        {"", "", "", ""},
        {"name", "", "name", ""},
        {"/Applications/VexaDownloader.app", "/Applications/", "VexaDownloader", ".app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The outputs start out filled, so an expected empty part proves that SplitPath cleared it
        // and did not merely leave it alone.
        Text folder("x"), name("x"), extension("x");
        XpPathUtil::SplitPath(c.path, &folder, &name, &extension);
        EXPECT_EQ(str(folder), c.folder);
        EXPECT_EQ(str(name), c.name);
        EXPECT_EQ(str(extension), c.extension);
        EXPECT_EQ(str(XpPathUtil::GetFileDir(c.path)), c.folder);
        EXPECT_EQ(str(XpPathUtil::GetFileName(c.path)), c.name);
        // A caller may want none of the parts; this call passes if it returns without touching the
        // null pointers.
        XpPathUtil::SplitPath(c.path, nullptr, nullptr, nullptr);
    }
}

// GetFileFullName passes over closing slashes, even three in a row, so "/a/b///" gives "b".
// GetFileExt does not look behind them: "/a/b.d/" has the full name "b.d" but no extension.
TEST(XpPathUtilTest, ExtensionAndFullNameOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* extension;
        const char* fullName;
    };
    const Case cases[] = {
        {"/a/b/c.txt", ".txt", "c.txt"},
        {"/a/b.d/c", "", "c"},
        {"/a/b.d/", "", "b.d"},
        {"/a/b///", "", "b"},
        {"/", "", ""},
        {"c.txt", ".txt", "c.txt"},
        {"", "", ""},
        {"/a/.b", ".b", ".b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(XpPathUtil::GetFileExt(c.path)), c.extension);
        EXPECT_EQ(str(XpPathUtil::GetFileFullName(c.path)), c.fullName);
    }
}

// One slash at most is taken from the end of the first part and the start of the second, then one
// is put between them: "a//" and "//b" become "a/" and "/b", joined as "a///b". An empty first
// part adds no separator, and the second still loses its leading slash, so "" and "/b" give "b".
// An empty second part leaves "a/".
TEST(XpPathUtilTest, ConcatenateJoinsWithExactlyOneSeparator) {
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    const Case cases[] = {
        {"", "EnabledLogToFile", "EnabledLogToFile"},
        {"/var/tmp/", "VexaDownloaderDeviceConnectionMutex",
         "/var/tmp/VexaDownloaderDeviceConnectionMutex"},
        {"a", "b", "a/b"},
        {"a/", "/b", "a/b"},
        {"a", "", "a/"},
        {"", "/b", "b"},
        {"", "", ""},
        {"a//", "//b", "a///b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(str(XpPathUtil::Concatenate(c.first, c.second)), c.joined);
    }
}

// Cutting removes a single slash for each call, so "/a/b//" becomes "/a/b/" and not "/a/b".
// Appending then changes nothing, because a closing slash is already there. Cutting an empty text
// must leave it empty.
TEST(XpPathUtilTest, TailDelimiterIsCutOnceAndAppendedOnce) {
    Text path("/a/b//");
    XpPathUtil::CutTailPathDelimiter(path);
    EXPECT_EQ(str(path), "/a/b/");
    XpPathUtil::AppendTailPathDelimiter(path);
    EXPECT_EQ(str(path), "/a/b/");
    Text bare("/a");
    XpPathUtil::AppendTailPathDelimiter(bare);
    EXPECT_EQ(str(bare), "/a/");
    Text empty;
    XpPathUtil::CutTailPathDelimiter(empty);
    EXPECT_EQ(str(empty), "");
}

// Paths are compared by component, not by leading characters: "/ab" starts with "/a" yet is
// unrelated to it. Case and a closing slash do not matter, so "/A/b" equals "/a/B/". The root
// contains "/a" although its own slash is also its closing one.
TEST(XpPathUtilTest, RelationshipComparesWholeFoldersWithoutCase) {
    struct Case {
        const char* first;
        const char* second;
        int relationship;
    };
    const Case cases[] = {
        {"/A/b", "/a/B/", XpPathUtil::kEqualPaths},
        {"/a", "/a/b", XpPathUtil::kSecondInsideFirst},
        {"/a/b", "/a", XpPathUtil::kFirstInsideSecond},
        {"/ab", "/a", XpPathUtil::kUnrelatedPaths},
        {"/a", "/ab", XpPathUtil::kUnrelatedPaths},
        {"/a/c", "/a/b", XpPathUtil::kUnrelatedPaths},
        {"/", "/a", XpPathUtil::kSecondInsideFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(XpPathUtil::CheckPathRelationship(c.first, c.second), c.relationship);
        // IsEqualPath must agree with CheckPathRelationship on each row, including the rows where
        // one folder lies inside the other.
        EXPECT_EQ(XpPathUtil::IsEqualPath(c.first, c.second),
                  c.relationship == XpPathUtil::kEqualPaths);
    }
}

// The new extension is expected without a dot, as one is put in regardless: "png" gives "b.png",
// ".png" gives "b..png" and an empty one gives "b.". A dot in a folder name is not taken for an
// extension, and a closing slash is dropped before the extension is added.
TEST(XpPathUtilTest, ConvertExtReplacesTheExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* converted;
    };
    const Case cases[] = {
        {"/a/b.txt", "png", "/a/b.png"}, {"/a/b", "png", "/a/b.png"},
        {"/a/b", "", "/a/b."},           {"/a/b.txt", ".png", "/a/b..png"},
        {"b.txt", "png", "b.png"},       {"/a/b.d/c", "x", "/a/b.d/c.x"},
        {"/a/b/", "png", "/a/b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(XpPathUtil::ConvertExt(c.path, c.extension)), c.converted);
    }
}

// IsValid refuses more than InvalidChars lists: a tab fails although only the slash is reported. A
// colon is valid in a system name but not in a displayed one. The two name conversions therefore
// swap slash and colon, turning "a/b:c" into "a:b/c" and back.
TEST(XpPathUtilTest, NamesAndCharacters) {
    EXPECT_TRUE(XpPathUtil::IsValid("name.txt"));
    EXPECT_TRUE(XpPathUtil::IsValid("a:b"));
    EXPECT_FALSE(XpPathUtil::IsValid("a/b"));
    EXPECT_FALSE(XpPathUtil::IsValid("a\tb"));
    EXPECT_EQ(str(XpPathUtil::InvalidChars()), "/");
    EXPECT_EQ(str(XpPathUtil::InvalidCharsForDisplay()), ":");
    EXPECT_TRUE(XpPathUtil::IsValidDriveLetter('C'));
    EXPECT_TRUE(XpPathUtil::IsValidDriveLetter('z'));
    EXPECT_FALSE(XpPathUtil::IsValidDriveLetter('1'));
    EXPECT_EQ(str(XpPathUtil::ConvertSystemNameToDisplayName("a/b:c")), "a:b/c");
    EXPECT_EQ(str(XpPathUtil::ConvertDisplayNameToSystemName("a:b/c")), "a/b:c");
}

// A leading tilde counts as absolute just like a leading slash, while the empty text counts as
// relative.
TEST(XpPathUtilTest, RelativePathsLackALeadingSlashOrTilde) {
    EXPECT_FALSE(XpPathUtil::IsRelativePath("/a"));
    EXPECT_FALSE(XpPathUtil::IsRelativePath("~/a"));
    EXPECT_TRUE(XpPathUtil::IsRelativePath("a/b"));
    EXPECT_TRUE(XpPathUtil::IsRelativePath("./a"));
    EXPECT_TRUE(XpPathUtil::IsRelativePath(""));
}

// A file name loses only leading white space, so its dots and its trailing space stay. A folder
// name loses spaces and dots at both ends, which turns "..." into the empty text; a caller must be
// ready for that. The bytes C2 A0 are not treated as white space by either.
TEST(XpPathUtilTest, TrimmingForFileAndFolderNames) {
    struct Case {
        const char* text;
        const char* fileName;
        const char* folderName;
    };
    const Case cases[] = {
        {" .. name .. ", ".. name .. ", "name"},
        {"\t\n name", "name", "name"},
        {"name", "name", "name"},
        {"...", "...", ""},
        {"", "", ""},
        {"\xC2\xA0name", "\xC2\xA0name", "\xC2\xA0name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(XpPathUtil::TrimStringForFileName(c.text)), c.fileName);
        EXPECT_EQ(str(XpPathUtil::TrimStringForFolderName(c.text)), c.folderName);
    }
    EXPECT_EQ(str(XpPathUtil::TrimStringForFileName(nullptr)), "");
}

// A run of digits is compared by its value: "file2" comes before "file10", and "x007" equals "x7"
// because leading zeros add nothing. In the last row 100 is greater than 99 once the letters match
// without case. Where one text is the start of the other, the shorter comes first.
TEST(XpPathUtilTest, LogicalComparisonIgnoresCaseAndReadsNumbers) {
    struct Case {
        const char* first;
        const char* second;
        int order;
    };
    const Case cases[] = {
        {"file2", "file10", -1},
        {"File10", "file10", 0},
        {"a", "B", -1},
        {"abc", "ab", 1},
        {"x007", "x7", 0},
        {"x8", "x07", 1},
        {"", "", 0},
        {"", "a", -1},
        {"IMG_0100.JPG", "img_99.jpg", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(XpPathUtil::CompareLogical(c.first, c.second), c.order);
        // Swapping the arguments must negate the result; a sort built on this comparison would
        // otherwise give an order that depends on the input.
        EXPECT_EQ(XpPathUtil::CompareLogical(c.second, c.first), -c.order);
    }
}

// GetDisplayPath completes a bare drive with a backslash, whereas GetDisplayPathEx completes it
// with a slash. Other paths only lose a closing slash.
TEST(XpPathUtilTest, DisplayForms) {
    struct Case {
        const char* path;
        const char* display;
    };
    const Case cases[] = {{"C:", "C:\\"}, {"abc", "abc"}, {"/a/b/", "/a/b"}, {"/a/b", "/a/b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(XpPathUtil::GetDisplayPath(c.path)), c.display);
    }
    // Unlike the conversions of single names, the path conversions leave these slashes alone. The
    // file system form keeps the bytes of a non-ASCII name as they are.
    EXPECT_EQ(str(XpPathUtil::ConvertSystemPathToDisplayPath("/a/b c")), "/a/b c");
    EXPECT_EQ(str(XpPathUtil::ConvertDisplayPathToSystemPath("/a/b c")), "/a/b c");
    EXPECT_EQ(str(XpPathUtil::GetFileSystemRepresentation("/a/\xC3\xA9")), "/a/\xC3\xA9");
    EXPECT_EQ(str(XpPathUtil::GetFileFullNameForDisplay("/a/b")), "");
}

// Answers a single key and gives the empty text for others, so the wording in the results below is
// known and needs no real string tables.
class FixedStrings : public IXpStringsManagersWrapper {
public:
    Text GetString(const char* key) const override {
        return std::string(key) == "Messages/DataBase/NotDriveExists" ? Text("No drive") : Text();
    }
};

// The marker "<missing>" at the start is replaced by the text from the strings manager, and the
// rest of the path follows: "<missing>/Vol/x/" becomes "No drive/Vol/x". Without a manager the
// marker stays. The closing slash is dropped except after a drive, where "C:" even gains one.
TEST(XpPathUtilTest, DisplayPathExNamesMissingDrives) {
    const FixedStrings strings;
    struct Case {
        const char* path;
        const IXpStringsManagersWrapper* strings;
        const char* display;
    };
    const Case cases[] = {
        {"<missing>/Vol/x/", &strings, "No drive/Vol/x"},
        {"<missing>/", &strings, "No drive"},
        {"<missing>/", nullptr, "<missing>"},
        {"C:", &strings, "C:/"},
        {"C:/", &strings, "C:/"},
        {"/a/b/", &strings, "/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(XpPathUtil::GetDisplayPathEx(c.path, c.strings, false)), c.display);
    }
}

// GoogleTest builds a new fixture object for each test, so home_ is set up before the test body
// runs and destroyed after it.
class XpPathUtilFolderTest : public ::testing::Test {
protected:
    ScopedTestHome home_;
};

// These folders are created although the second argument is false, unlike the temporary and home
// folders. The state folder must be open to its owner only.
TEST_F(XpPathUtilFolderTest, UserFoldersComeFromTheXdgBaseDirectoriesAndAreCreated) {
    const std::string state = home_.Root() + "/state";
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kLogs, false)), state);
    EXPECT_TRUE(isFolder(state));
    EXPECT_EQ(permissionsOf(state), 0700u);
    const std::string data = home_.Root() + "/data";
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationSupport, false)), data);
    EXPECT_TRUE(isFolder(data));
    const std::string pictures = home_.Root() + "/home/Pictures";
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kPictures, false)), pictures);
    EXPECT_TRUE(isFolder(pictures));
}

// A relative value is passed over like a missing one, since a folder built from it would depend on
// the working directory. The second round finds the folder made by the first, so only the first
// shows that it is created.
TEST_F(XpPathUtilFolderTest, UnsetOrRelativeXdgVariablesFallBackBelowHome) {
    for (const char* value : {static_cast<const char*>(nullptr), "relative/state"}) {
        home_.Set("XDG_STATE_HOME", value);
        const std::string state = home_.Root() + "/home/.local/state";
        EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kLogs, false)), state);
        EXPECT_TRUE(isFolder(state));
    }
}

// Here the second argument decides about creation. The false call must come first, because the
// folder exists once the true call has run. The temporary path ends in a slash; the home path does
// not.
TEST_F(XpPathUtilFolderTest, TemporaryAndHomeFoldersAreCreatedOnlyWhenAsked) {
    const std::string temporary = home_.Root() + "/tmp";
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kTemporary, false)), temporary + "/");
    EXPECT_FALSE(isFolder(temporary));
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kTemporary, true)), temporary + "/");
    EXPECT_TRUE(isFolder(temporary));

    const std::string home = home_.Root() + "/home";
    // Each of these type numbers, the negative one included, falls back to the home folder instead
    // of failing.
    for (const int type : {4, 6, 10, 14, 15, 99, -1}) {
        EXPECT_EQ(str(XpPathUtil::GetSpecialPath(type, false)), home) << type;
    }
    EXPECT_FALSE(isFolder(home));
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kHome, true)), home);
    EXPECT_TRUE(isFolder(home));
}

// A regular file cannot contain folders, so creating anything below it fails whatever rights the
// test runs with. The empty text is the only sign of failure, and kLogs gives it even with a false
// second argument, because it creates its folder anyway.
TEST_F(XpPathUtilFolderTest, AFolderThatCannotBeMadeGivesTheEmptyText) {
    const std::string blocker = home_.Root() + "/file";
    FILE* file = fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    home_.Set("TMPDIR", (blocker + "/tmp").c_str());
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kTemporary, true)), "");
    home_.Set("XDG_STATE_HOME", (blocker + "/state").c_str());
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kLogs, false)), "");
}

// Resources are looked for in the folder of the executable, and a name not found there gives the
// empty text. The expected name is that of the test program itself, so renaming the build target
// means changing it here too.
TEST_F(XpPathUtilFolderTest, TheRunningExecutableStandsForTheBundle) {
    const std::string executable = executablePath();
    ASSERT_FALSE(executable.empty());
    const Text bundle = XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationBundle, false);
    EXPECT_EQ(str(bundle), executable);
    EXPECT_EQ(str(XpPathUtil::GetFileName(bundle)), "XpCommonLib_XpPathUtilTest");
    const std::string folder = executable.substr(0, executable.rfind('/'));
    EXPECT_EQ(str(XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationResources, false)), folder);
    EXPECT_EQ(str(XpPathUtil::FindApplicationSpecifiedFile("XpCommonLib_XpPathUtilTest")),
              executable);
    EXPECT_EQ(str(XpPathUtil::FindApplicationSpecifiedFile("NoSuchResource.png")), "");
}

// The first argument leaves no trace in the result. The path is built from the application support
// folder and the two names, and the last argument decides whether it is created. An empty last
// name adds no closing slash.
TEST_F(XpPathUtilFolderTest, AppPreferencePathJoinsBelowApplicationSupport) {
    const std::string expected = home_.Root() + "/data/VexaDownloader/Settings";
    EXPECT_EQ(str(XpPathUtil::GetAppPreferencePath("unused", "VexaDownloader", "Settings", false)),
              expected);
    EXPECT_FALSE(isFolder(expected));
    EXPECT_EQ(str(XpPathUtil::GetAppPreferencePath("unused", "VexaDownloader", "Settings", true)),
              expected);
    EXPECT_TRUE(isFolder(expected));
    EXPECT_EQ(str(XpPathUtil::GetAppPreferencePath("unused", "VexaDownloader", "", false)),
              home_.Root() + "/data/VexaDownloader");
}

TEST_F(XpPathUtilFolderTest, EllipsisDisplayPathWritesSpecialFoldersInTheirOwnSpelling) {
    // The folders are looked up once per process, on the first of several concurrent
    // calls; this is the only test that asks.
    const std::string home = home_.Root() + "/home";
    // Upper case makes the input differ from the real spelling at least in "/home". A result in
    // the original spelling can then only come from the folders that were looked up, not from the
    // input.
    std::string shouted = home;
    for (char& c : shouted) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    std::vector<std::future<std::string>> firstCalls;
    for (int i = 0; i < 4; ++i) {
        // The async policy forces a thread for each call, so that the first lookups can overlap; a
        // deferred call would run one after another inside get().
        firstCalls.push_back(std::async(std::launch::async, [&shouted] {
            return str(XpPathUtil::GetEllipsisDisplayPath((shouted + "/Pictures/a.jpg").c_str()));
        }));
    }
    for (std::future<std::string>& call : firstCalls) {
        EXPECT_EQ(call.get(), home + "/Pictures/a.jpg");
    }
    EXPECT_EQ(str(XpPathUtil::GetEllipsisDisplayPath((shouted + "/Other").c_str())),
              home + "/Other");
    // With the extra "x" the text only begins like the home folder and names a sibling of it. It
    // must come back unchanged, in upper case.
    EXPECT_EQ(str(XpPathUtil::GetEllipsisDisplayPath((shouted + "x/Other").c_str())),
              shouted + "x/Other");
    EXPECT_EQ(str(XpPathUtil::GetEllipsisDisplayPath("/elsewhere/x")), "/elsewhere/x");
    // A true third argument gives GetDisplayPathEx the same respelling, and the closing slash is
    // still dropped.
    EXPECT_EQ(str(XpPathUtil::GetDisplayPathEx((shouted + "/Music/").c_str(), nullptr, true)),
              home + "/Music");
}

TEST_F(XpPathUtilFolderTest, RootPathIsTheMountPointOfTheNearestExistingFolder) {
    const Text root = XpPathUtil::GetRootPath(home_.Root().c_str());
    ASSERT_FALSE(root.IsEmpty());
    char* real = realpath(home_.Root().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    // The mount point must be a leading part of the path. The comparison uses the resolved path,
    // since the test root may itself be reached through a link.
    EXPECT_EQ(std::string(real).compare(0, root.Length(), str(root)), 0) << str(root);
    free(real);
    // The missing components are climbed until an existing folder is found, so the result is the
    // same root as above.
    EXPECT_EQ(str(XpPathUtil::GetRootPath((home_.Root() + "/missing/deeper/file").c_str())),
              str(root));
    EXPECT_TRUE(XpPathUtil::IsRootPath(root));
    EXPECT_EQ(str(XpPathUtil::GetRootPath("/")), "/");
    EXPECT_TRUE(XpPathUtil::IsRootPath("/"));
    // This relies on /proc being a mount of its own; "/proc/self" exists inside it but is no mount
    // point.
    EXPECT_EQ(str(XpPathUtil::GetRootPath("/proc/self/status")), "/proc");
    EXPECT_FALSE(XpPathUtil::IsRootPath("/proc/self"));
}

// Climbing from these paths never meets a named folder that exists. The result is then empty
// rather than the mount point of the working directory.
TEST_F(XpPathUtilFolderTest, MissingRelativePathsAndTheEmptyPathHaveNoRoot) {
    for (const char* path : {"no/such/folder/file", "no-such-file", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(str(XpPathUtil::GetRootPath(path)), "");
        EXPECT_FALSE(XpPathUtil::IsRootPath(path));
    }
}

TEST_F(XpPathUtilFolderTest, PathsOnVolumesThatAreNotMountedHaveNoRoot) {
    // The list is shared by the whole process and the test of the default roots reads it, so the
    // old one is kept here and put back at the end.
    const std::vector<Text> saved = XpPathUtil::GetVolumeRoots();
    const std::string volumes = home_.Root() + "/Volumes";
    ASSERT_EQ(mkdir(volumes.c_str(), 0700), 0);
    XpPathUtil::SetVolumeRoots({Text(volumes.c_str())});

    // A missing folder directly below a volume root means that the volume is absent. Climbing on
    // would reach the existing parent and wrongly report the disk that holds it. The volume root
    // itself, with or without a closing slash, still has a root.
    EXPECT_EQ(str(XpPathUtil::GetRootPath((volumes + "/Camera/DCIM").c_str())), "");
    EXPECT_EQ(str(XpPathUtil::GetRootPath((volumes + "/Camera").c_str())), "");
    EXPECT_FALSE(XpPathUtil::GetRootPath(volumes.c_str()).IsEmpty());
    EXPECT_FALSE(XpPathUtil::GetRootPath((volumes + "/").c_str()).IsEmpty());
    // The folder's existence is enough for the volume to count as present; from then on the
    // missing "DCIM" is climbed over as usual.
    ASSERT_EQ(mkdir((volumes + "/Camera").c_str(), 0700), 0);
    EXPECT_FALSE(XpPathUtil::GetRootPath((volumes + "/Camera/DCIM").c_str()).IsEmpty());

    XpPathUtil::SetVolumeRoots(saved);
}

TEST(XpPathUtilVolumeRootsTest, RemovableMediaFoldersByDefault) {
    const std::vector<Text> roots = XpPathUtil::GetVolumeRoots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(str(roots[0]), "/media");
    if (roots.size() > 1) {
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix. The second root is optional.
        EXPECT_EQ(str(roots[1]).rfind("/run/media/", 0), 0u);
    }
}

} // namespace
