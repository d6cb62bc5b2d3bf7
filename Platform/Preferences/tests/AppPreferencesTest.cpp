/*
 * Checks the store through its public interface against real files under a temporary home. Some
 * tests plant raw text with writeFile to reach states the setters cannot produce, while others
 * write through one store and read through another. The files are also inspected directly, to show
 * what a refused or failed write leaves behind.
 */
#include "AppPreferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ScopedTestHome.h"

namespace {

namespace fs = std::filesystem;
using Preferences::AppPreferences;

class AppPreferencesTest : public ::testing::Test {
protected:
    // The temporary home points XDG_CONFIG_HOME at root_/config.
    AppPreferencesTest() : root_(home_.Root()), config_(root_ / "config") {}

    void writeFile(const std::string& identifier, const std::string& text) {
        fs::create_directories(config_);
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before a store reads it.
        std::ofstream(config_ / (identifier + ".json")) << text;
    }
    std::string readFile(const std::string& identifier) {
        std::ifstream stream(config_ / (identifier + ".json"));
        return std::string((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    }
    std::set<std::string> configEntries() {
        // Directory order is unspecified; the set makes the comparison independent of it.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(config_)) {
            names.insert(entry.path().filename());
        }
        return names;
    }

    // The order of these members matters: root_ is initialised from home_, and config_ from root_.
    ScopedTestHome home_;
    fs::path root_;
    fs::path config_;
};

TEST_F(AppPreferencesTest, IdentifierNamesTheFileOrIsRefused) {
    struct Case {
        std::string identifier;
        bool valid;
    };
    // The last identifier is built with an explicit length of 8, three letters, the NUL and four
    // more, because a plain literal would stop at "nul" and be accepted.
    const Case cases[] = {
        {"com.quor.VexaDownloader", true},
        {"name with space", true},
        {"a/b", false},
        {"../escape", false},
        {".hidden", false},
        {"/abs", false},
        {std::string("nul\0byte", 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        AppPreferences store(c.identifier);
        EXPECT_EQ(store.IsValid(), c.valid);
        EXPECT_EQ(store.FilePath(),
                  c.valid ? (config_ / (c.identifier + ".json")).string() : std::string());
        // A refused store must fail its writes too, not only report itself invalid.
        EXPECT_EQ(store.SetBoolean("key", true), c.valid);
    }
}

TEST_F(AppPreferencesTest, EmptyIdentifierIsTheRunningExecutable) {
    const AppPreferences store("");
    ASSERT_TRUE(store.IsValid());
    EXPECT_EQ(
        store.FilePath(),
        (config_ / (fs::read_symlink("/proc/self/exe").filename().string() + ".json")).string());
}

TEST_F(AppPreferencesTest, WithoutAbsoluteXdgConfigHomeTheHomeConfigFolderIsUsed) {
    // HOME is set as well, since the fallback would otherwise depend on the environment the test
    // runs in. The loop then covers an unset, an empty and a relative XDG_CONFIG_HOME.
    home_.Set("HOME", root_.c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(xdg == nullptr ? "unset" : xdg);
        home_.Set("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(AppPreferences("app").FilePath(), (root_ / ".config" / "app.json").string());
    }
}

TEST_F(AppPreferencesTest, ValueOfAnotherKindCountsAsMissing) {
    // The integers sit at the edges of the 32-bit range: "big" is one above the maximum and "min"
    // is exactly the minimum. "textTrue" and "float" look convertible but must not be converted.
    writeFile("kinds", R"({"bool": true, "int": -7, "big": 2147483648, "min": -2147483648,
        "float": 1.5, "text": "yes", "textTrue": "true", "list": ["a", "b"], "empty": [],
        "mixed": ["a", 1], "object": {"inner": 1}, "null": null, "a/b": 3})");
    const AppPreferences store("kinds");

    EXPECT_EQ(store.GetBoolean("bool"), std::optional<bool>(true));
    EXPECT_EQ(store.GetBoolean("int"), std::nullopt);
    EXPECT_EQ(store.GetBoolean("textTrue"), std::nullopt);

    EXPECT_EQ(store.GetInteger("int"), std::optional<std::int32_t>(-7));
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal
    // before the minus sign is applied.
    EXPECT_EQ(store.GetInteger("min"), std::optional<std::int32_t>(-2147483647 - 1));
    EXPECT_EQ(store.GetInteger("big"), std::nullopt);
    EXPECT_EQ(store.GetInteger("float"), std::nullopt);
    EXPECT_EQ(store.GetInteger("bool"), std::nullopt);
    EXPECT_EQ(store.GetInteger("text"), std::nullopt);

    EXPECT_EQ(store.GetString("text"), std::optional<std::string>("yes"));
    EXPECT_EQ(store.GetString("int"), std::nullopt);
    EXPECT_EQ(store.GetString("list"), std::nullopt);

    EXPECT_EQ(store.GetStringArray("list"), (std::optional<std::vector<std::string>>({"a", "b"})));
    // An empty array is a stored value, so the result holds an empty vector rather than nothing.
    EXPECT_EQ(store.GetStringArray("empty"),
              (std::optional<std::vector<std::string>>(std::vector<std::string>())));
    EXPECT_EQ(store.GetStringArray("text"), std::nullopt);
    EXPECT_EQ(store.GetStringArray("object"), std::nullopt);
    EXPECT_THROW(store.GetStringArray("mixed"), Preferences::ValueKindError);

    // Contains asks only whether the key exists, so a stored null counts although no getter
    // returns it.
    EXPECT_TRUE(store.Contains("null"));
    EXPECT_TRUE(store.Contains("object"));
    // "inner" exists only inside "object", and lookups stay at the top level.
    EXPECT_FALSE(store.Contains("inner"));
    EXPECT_FALSE(store.Contains("missing"));
    EXPECT_EQ(store.GetInteger("a/b"), std::optional<std::int32_t>(3)) << "a key is one flat name";
    EXPECT_FALSE(store.Contains("a"));
}

TEST_F(AppPreferencesTest, WrittenValuesAreSeenByAnotherStoreAndKeepTheOthers) {
    AppPreferences writer("shared");
    const AppPreferences reader("shared");
    // The reader is used before the file exists; the later checks through the same object show
    // that it keeps no cached state.
    EXPECT_EQ(reader.GetInteger("LogFacilityLevel"), std::nullopt);

    ASSERT_TRUE(writer.SetInteger("LogFacilityLevel", 3));
    ASSERT_TRUE(writer.SetBoolean("EnabledLogToFile", true));
    ASSERT_TRUE(writer.SetString("Sub/Key", "text"));
    ASSERT_TRUE(writer.SetStringArray("LogIgnoredCategories", {"MTP", "USB"}));
    // Writing the key a second time replaces 3 with 4 and must leave the other three keys in
    // place.
    ASSERT_TRUE(writer.SetInteger("LogFacilityLevel", 4));

    EXPECT_EQ(reader.GetInteger("LogFacilityLevel"), std::optional<std::int32_t>(4));
    EXPECT_EQ(reader.GetBoolean("EnabledLogToFile"), std::optional<bool>(true));
    EXPECT_EQ(reader.GetString("Sub/Key"), std::optional<std::string>("text"));
    EXPECT_EQ(reader.GetStringArray("LogIgnoredCategories"),
              (std::optional<std::vector<std::string>>({"MTP", "USB"})));
    // The lock file is expected to remain, while the temporary one has been renamed to the final
    // name.
    EXPECT_EQ(configEntries(), (std::set<std::string>{"shared.json", "shared.json.lock"}))
        << "no temporary file is left";
}

TEST_F(AppPreferencesTest, MissingConfigurationFolderIsCreatedPrivate) {
    // Two levels are missing, so the folders have to be created one after the other.
    const fs::path nested = root_ / "deep" / "config";
    home_.Set("XDG_CONFIG_HOME", nested.c_str());
    ASSERT_TRUE(AppPreferences("app").SetBoolean("key", false));
    struct stat status {};
    ASSERT_EQ(stat(nested.c_str(), &status), 0);
    // The mask keeps only the permission bits, as st_mode also carries the file type.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(AppPreferences("app").GetBoolean("key"), std::optional<bool>(false));
}

TEST_F(AppPreferencesTest, DamagedFileReadsAsEmptyAndIsNeverOverwritten) {
    // The texts are an object cut short, two valid JSON values that are not objects, and bytes
    // that are not JSON at all. In each case reading finds nothing and writing must leave the file
    // byte for byte as it was.
    for (const std::string text : {"{\"key\": 1", "[1, 2]", "\"text\"", "\xff\xfe"}) {
        SCOPED_TRACE(text);
        writeFile("damaged", text);
        AppPreferences store("damaged");
        EXPECT_FALSE(store.Contains("key"));
        EXPECT_FALSE(store.SetInteger("key", 2));
        EXPECT_EQ(readFile("damaged"), text);
    }
}

TEST_F(AppPreferencesTest, TextThatIsNotUtf8IsNotStored) {
    AppPreferences store("app");
    ASSERT_TRUE(store.SetString("key", "kept"));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so serialising
    // fails and the earlier "kept" must survive.
    EXPECT_FALSE(store.SetString("key", "\xc3\x28"));
    // One bad element refuses the whole array; "ok" is not stored alone.
    EXPECT_FALSE(store.SetStringArray("list", {"ok", "\xff"}));
    EXPECT_EQ(store.GetString("key"), std::optional<std::string>("kept"));
    EXPECT_FALSE(store.Contains("list"));
}

TEST_F(AppPreferencesTest, WriteFailsWhileAnotherWriterHoldsTheLock) {
    AppPreferences store("locked");
    // This first write also creates the lock file, which the open below relies on, as it passes no
    // O_CREAT.
    ASSERT_TRUE(store.SetInteger("key", 1));
    const int fd = open((config_ / "locked.json.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so this separate open blocks the store
    // even within one process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // The call keeps trying for about a second before it gives up.
    EXPECT_FALSE(store.SetInteger("key", 2));
    // Closing the descriptor releases the lock, which lets the last write succeed.
    close(fd);
    EXPECT_EQ(store.GetInteger("key"), std::optional<std::int32_t>(1));
    EXPECT_TRUE(store.SetInteger("key", 2));
}

TEST_F(AppPreferencesTest, WriteIntoAFolderThatCannotBeWrittenFails) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    fs::create_directories(config_);
    // With read and execute rights only, the folder can be entered but no file created in it, so
    // the write already fails at the lock file.
    fs::permissions(config_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(AppPreferences("app").SetBoolean("key", true));
    // The rights are given back so that the folder does not stay read-only after the test.
    fs::permissions(config_, fs::perms::owner_all);
}

} // namespace
