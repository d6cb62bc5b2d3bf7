/*
 * Checks the path class: special identifiers that resolve to folders, splitting and changing
 * names, comparison, conversion of arrays and the rules for file names. Each path carries a type,
 * folder or file, beside its text, and many tests check both. The special folders are compared
 * with places below a temporary root, so the expected values don't depend on the user's real home.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScopedTestHome.h"
#include "XpPath.h"

namespace {

using Text = XpStringT<char>;

std::string str(const Text& text) {
    return std::string(text.GetBuffer());
}

// Follows the process's own link to its program file. The result is empty if that fails, and
// freeing a null pointer does nothing.
std::string executablePath() {
    char* real = realpath("/proc/self/exe", nullptr);
    const std::string path = real != nullptr ? real : "";
    free(real);
    return path;
}

class XpPathSpecialTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees folders that another one
    // created.
    ScopedTestHome home_;
};

TEST_F(XpPathSpecialTest, IdentifiersNameTheirFolders) {
    const std::string home = home_.Root() + "/home";
    const std::string executable = executablePath();
    struct Case {
        // A plain int, so that the table can also hold numbers written without a name. Of these,
        // 8, 11, 12 and 13 fall back to the home folder, while 16 and -1 give an empty path that
        // is still typed as a folder.
        int id;
        std::string path;
        XpPath::PathType type;
    };
    const Case cases[] = {
        {XpPath::kPictures, home + "/Pictures", XpPath::kFolder},
        {XpPath::kMovies, home + "/Videos", XpPath::kFolder},
        {XpPath::kMusic, home + "/Music", XpPath::kFolder},
        {XpPath::kHome, home, XpPath::kFolder},
        {XpPath::kApplicationSupport, home_.Root() + "/data", XpPath::kFolder},
        {XpPath::kDesktop, home + "/Desktop", XpPath::kFolder},
        {XpPath::kTemporary, home_.Root() + "/tmp/", XpPath::kFolder},
        {XpPath::kLogs, home_.Root() + "/state", XpPath::kFolder},
        {8, home, XpPath::kFolder},
        {11, home, XpPath::kFolder},
        {12, home, XpPath::kFolder},
        {13, home, XpPath::kFolder},
        {XpPath::kApplicationFolder, executable.substr(0, executable.rfind('/') + 1),
         XpPath::kFolder},
        {XpPath::kApplicationBundle, executable, XpPath::kFile},
        {16, "", XpPath::kFolder},
        {-1, "", XpPath::kFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const XpPath path(static_cast<XpPath::SpecialPathID>(c.id));
        EXPECT_EQ(str(path.ToSystemString()), c.path);
        EXPECT_EQ(path.GetType(), c.type);
    }
}

TEST_F(XpPathSpecialTest, TheBundleIsNamedAfterTheExecutable) {
    EXPECT_EQ(str(XpPath(XpPath::kApplicationBundle).GetFileName()), "XpCommonLib_XpPathTest");
}

TEST_F(XpPathSpecialTest, TheLogFolderIsCreatedButHomeIsNot) {
    // Making the kLogs path is expected to create its folder, whereas the kHome path below leaves
    // the disk alone. The child's text has no slash at its end, but GetParentDir returns one with
    // it.
    const XpPath logs(XpPath(XpPath::kLogs), "VexaDownloader", XpPath::kFolder);
    EXPECT_TRUE(std::filesystem::is_directory(home_.Root() + "/state"));
    const XpPath home(XpPath::kHome);
    EXPECT_FALSE(std::filesystem::exists(home_.Root() + "/home"));
    EXPECT_EQ(str(logs.ToSystemString()), home_.Root() + "/state/VexaDownloader");
    EXPECT_EQ(str(logs.GetParentDir().ToSystemString()), home_.Root() + "/state/");
    EXPECT_TRUE(XpPath(XpPath::kLogs).GetRootDir().ToSystemString().Length() > 0);
    EXPECT_TRUE(XpPath(XpPath::kHome).GetRootDir().ToSystemString().Length() > 0);
}

TEST(XpPathTest, ForwardsToThePathOperations) {
    const XpPath file("/a/b/c.txt", XpPath::kFile);
    EXPECT_EQ(str(file.GetFileExt()), ".txt");
    EXPECT_EQ(str(file.GetFileName()), "c");
    EXPECT_EQ(str(file.GetFileFullName()), "c.txt");
    EXPECT_EQ(str(file.ToDisplayString()), "/a/b/c.txt");

    const XpPath parent = file.GetParentDir();
    EXPECT_EQ(str(parent.ToSystemString()), "/a/b/");
    EXPECT_EQ(parent.GetType(), XpPath::kFolder);

    // The new extension is given without a dot, although GetFileExt returns it with one.
    const XpPath changed = file.GetExtChanged("png");
    EXPECT_EQ(str(changed.ToSystemString()), "/a/b/c.png");
    EXPECT_EQ(changed.GetType(), XpPath::kFile);

    Text folder, name, extension;
    file.SplitPath(&folder, &name, &extension);
    // The bars show where each part ends, so a slash or dot on the wrong side would be noticed.
    EXPECT_EQ(str(folder) + "|" + str(name) + "|" + str(extension), "/a/b/|c|.txt");
}

// Equality ignores case and a slash at the end: /A/b equals /a/B/. The type counts only in
// IsEqualPathWithType.
TEST(XpPathTest, ComparisonsWithAndWithoutType) {
    const XpPath folder("/A/b", XpPath::kFolder);
    const XpPath same("/a/B/", XpPath::kFolder);
    const XpPath sameAsFile("/a/b", XpPath::kFile);
    const XpPath inner("/a/b/c", XpPath::kFile);
    EXPECT_TRUE(folder.IsEqualPath(same));
    EXPECT_TRUE(folder.IsEqualPathWithType(same));
    EXPECT_TRUE(folder.IsEqualPath(sameAsFile));
    EXPECT_FALSE(folder.IsEqualPathWithType(sameAsFile));
    EXPECT_EQ(folder.CheckRelationship(inner), XpPathUtil::kSecondInsideFirst);
    EXPECT_EQ(inner.CheckRelationship(folder), XpPathUtil::kFirstInsideSecond);
    // Digits are compared as numbers, so 2 comes before 10; plain text order would put the 1 of 10
    // first.
    EXPECT_EQ(XpPath("img2", XpPath::kFile).CompareLogical(XpPath("IMG10", XpPath::kFile)), -1);
}

// Both conversions add to what the target already holds: one path grows to three, and one text to
// four, so the new entries start at index 1.
TEST(XpPathTest, ArraysConvertInOrderAndAppend) {
    std::vector<XpPath> paths{XpPath("/first", XpPath::kFile)};
    EXPECT_EQ(XpPath::StringArrayToPathArray({Text("/a"), Text("/b")}, paths, XpPath::kFolder),
              kXpErrSuccess);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].GetType(), XpPath::kFolder);
    std::vector<Text> texts{Text("x")};
    EXPECT_EQ(XpPath::PathArrayToStringArray(paths, texts), kXpErrSuccess);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(str(texts[1]) + str(texts[2]) + str(texts[3]), "/first/a/b");
}

TEST(XpPathTest, NameRules) {
    // A tab is refused as a control character, while a space is accepted.
    EXPECT_FALSE(XpPath::IsValidFileName("a\tb"));
    EXPECT_TRUE(XpPath::IsValidFileName("a b"));
    EXPECT_EQ(str(XpPath::InvalidChars()), "/");
    EXPECT_EQ(str(XpPath::InvalidCharsForDisplay()), ":");
}

} // namespace
