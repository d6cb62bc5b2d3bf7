/*
 * Checks XpRegistry, which presents a JSON preferences file as a registry with keys, domains and
 * access flags. The fixture writes the file into the config folder of a ScopedTestHome, and
 * handles made by XpCreateRegistry then read or change it. Writes report 0 for success and 0x8000
 * for failure, while reads report a missing value by returning the caller's default. Some tests
 * also read the result through Preferences::AppPreferences, which shows that both work on the same
 * stored values.
 */
#include "XpRegistry.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppPreferences.h"
#include "ScopedTestHome.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<XpStringT<char>>;

// Also the base name of the JSON file, so store() and the handles opened with it meet in the same
// file.
const char* const kIdentifier = "com.quor.VexaDownloader";

class XpRegistryTest : public ::testing::Test {
protected:
    // Replaces the whole file. The temporary stream is closed at the end of its statement, so the
    // text can be read as soon as this returns.
    void store(const std::string& json, const std::string& identifier = kIdentifier) {
        fs::create_directories(config_);
        std::ofstream(config_ / (identifier + ".json")) << json;
    }

    // Must stay declared before config_, which is built from its root; members are initialised in
    // the order of declaration.
    ScopedTestHome home_;
    const fs::path config_ = fs::path(home_.Root()) / "config";
};

// Closes the handle at the end of a scope.
struct Handle {
    explicit Handle(XpRegistry* registry) : registry(registry) {}
    // The pointer is null when creation was refused, so this relies on XpDestroyRegistry accepting
    // null, which a test below exercises.
    ~Handle() { XpDestroyRegistry(registry); }
    XpRegistry* operator->() const { return registry; }
    XpRegistry* registry;
};

// Values are not converted between kinds: the string "42" does not read as a number, nor the
// number 42 as a string. An empty array is a stored value and must not be replaced by the default.
TEST_F(XpRegistryTest, ValueOfAnotherKindReadsAsTheDefault) {
    store(R"({"bool": false, "integer": 42, "string": "42", "array": ["a", "b"], "emptyArray": [],
              "numberArray": ["a", 1]})");
    const Handle registry(XpCreateRegistry("", 0, kXpRegistryRead, kIdentifier));
    ASSERT_NE(registry.registry, nullptr);

    struct Case {
        const char* stored;
        bool asBool;
        std::int32_t asInt;
        const char* asString;
        Strings asArray;
    };
    const Strings byDefault{"default"};
    // The bool default is true, so only the first row, with its stored false, can show that a bool
    // was really read.
    const Case cases[] = {
        {"bool", false, -1, "default", byDefault},   {"integer", true, 42, "default", byDefault},
        {"string", true, -1, "42", byDefault},       {"array", true, -1, "default", {"a", "b"}},
        {"emptyArray", true, -1, "default", {}},     {"numberArray", true, -1, "default", {}},
        {"missing", true, -1, "default", byDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(registry->FindBool(c.stored, true), c.asBool);
        EXPECT_EQ(registry->FindInt32(c.stored, -1), c.asInt);
        EXPECT_EQ(registry->FindString(c.stored, "default"), c.asString);
        // An array with an element that is no string is the exception to the default rule: reading
        // it throws, and the array given in its row is not used.
        if (std::string(c.stored) == "numberArray") {
            EXPECT_THROW(registry->FindStringArray(c.stored, byDefault),
                         Preferences::ValueKindError);
        } else {
            EXPECT_EQ(registry->FindStringArray(c.stored, byDefault), c.asArray);
        }
    }
}

// Domains 0 and 1 and the access values 1 to 3 are accepted, 3 being read and write together. An
// identifier with a slash or a leading dot is refused; it becomes part of a file name.
TEST_F(XpRegistryTest, CreateAcceptsOnlyKnownDomainsAndAccess) {
    struct Case {
        int domain;
        int access;
        const char* identifier;
        XpError expected;
    };
    const Case cases[] = {
        {0, 1, kIdentifier, 0},      {1, 2, kIdentifier, 0},       {0, 3, kIdentifier, 0},
        {2, 1, kIdentifier, 0x8000}, {-1, 1, kIdentifier, 0x8000}, {0, 0, kIdentifier, 0x8000},
        {0, 4, kIdentifier, 0x8000}, {0, 1, "a/b", 0x8000},        {0, 1, ".hidden", 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.domain << " " << c.access << " " << c.identifier);
        XpRegistry registry;
        EXPECT_EQ(registry.Create("Key", c.domain, c.access, c.identifier), c.expected);
        EXPECT_EQ(registry.IsValid(), c.expected == 0);
        // After a refusal the getters must show the initial state, not the arguments that were
        // turned down: no key, read access and domain 0.
        EXPECT_EQ(registry.GetKey(), c.expected == 0 ? "Key" : "");
        EXPECT_EQ(registry.GetAccess(), c.expected == 0 ? c.access : kXpRegistryRead);
        EXPECT_EQ(registry.GetDomain(), c.expected == 0 ? c.domain : 0);
        // The factory has no error code to give, so it must return null in just the cases where
        // Create fails.
        const Handle created(XpCreateRegistry("Key", c.domain, c.access, c.identifier));
        EXPECT_EQ(created.registry != nullptr, c.expected == 0);
    }
}

// Closing something that is not open is an error, both before Create and after a first Close. A
// closed registry still answers: reads give the default and writes fail with 0x8000.
TEST_F(XpRegistryTest, CloseReturnsToTheInitialState) {
    XpRegistry registry;
    EXPECT_EQ(registry.Close(), 0x8000u);
    ASSERT_EQ(registry.Create("Key", 1, 3, kIdentifier), 0u);
    EXPECT_EQ(registry.GetIdentifier(), kIdentifier);
    EXPECT_EQ(registry.Close(), 0u);
    EXPECT_FALSE(registry.IsValid());
    EXPECT_EQ(registry.GetKey(), "");
    EXPECT_EQ(registry.GetIdentifier(), "");
    EXPECT_EQ(registry.GetDomain(), 0);
    EXPECT_EQ(registry.GetAccess(), kXpRegistryRead);
    EXPECT_EQ(registry.Close(), 0x8000u);
    EXPECT_EQ(registry.FindInt32("Key/Any", 7), 7);
    EXPECT_EQ(registry.AddInt32("Any", 1), 0x8000u);
    XpDestroyRegistry(nullptr);
}

// With the key "App" the name "Level" is looked up as "App/Level", so a name stored without the
// prefix is not visible through that handle.
TEST_F(XpRegistryTest, KeyPrefixIsJoinedBeforeEveryName) {
    store(R"({"LogFacilityLevel": 3, "App/Level": 4, "App/Sub/Level": 5, "/Sub/Level": 6})");
    const Handle bare(XpCreateRegistry("", 0, kXpRegistryRead, kIdentifier));
    EXPECT_EQ(bare->FindInt32("LogFacilityLevel", 0), 3);
    EXPECT_EQ(bare->FindInt32("/LogFacilityLevel", 0), 3) << "one leading slash is dropped";
    const Handle app(XpCreateRegistry("App", 0, kXpRegistryRead, kIdentifier));
    EXPECT_EQ(app->FindInt32("Level", 0), 4);
    EXPECT_FALSE(app->IsExists("LogFacilityLevel"));

    // Access 0 takes over the parent's access, and the identifier is inherited as well.
    const Handle sub(XpCreateSubRegistry(app.registry, "Sub", 0));
    ASSERT_NE(sub.registry, nullptr);
    EXPECT_EQ(sub->GetKey(), "App/Sub");
    EXPECT_EQ(sub->GetAccess(), kXpRegistryRead);
    EXPECT_EQ(sub->GetIdentifier(), kIdentifier);
    EXPECT_EQ(sub->FindInt32("Level", 0), 5);
    // An access that is given replaces the parent's, so a writable handle can come from a
    // read-only one.
    const Handle writable(XpCreateSubRegistry(app.registry, "Sub", kXpRegistryWrite));
    EXPECT_EQ(writable->GetAccess(), kXpRegistryWrite);
    // An empty parent key still gets its separator. The key becomes "/Sub", and the lookup finds
    // "/Sub/Level" with 6, not "App/Sub/Level" with 5.
    const Handle underBare(XpCreateSubRegistry(bare.registry, "Sub", 0));
    EXPECT_EQ(underBare->GetKey(), "/Sub");
    EXPECT_EQ(underBare->FindInt32("Level", 0), 6);

    XpRegistry closed;
    EXPECT_EQ(XpCreateSubRegistry(&closed, "Sub", 1), nullptr);
    EXPECT_EQ(XpCreateSubRegistry(nullptr, "Sub", 1), nullptr);
}

// A refused write must leave nothing behind. Without read access a stored value reads as the
// default, yet IsExists still answers truthfully, so the default alone does not mean that the
// value is missing.
TEST_F(XpRegistryTest, AccessFlagsGuardReadsAndWrites) {
    store(R"({"Stored": "text"})");
    const Handle readOnly(XpCreateRegistry("", 0, kXpRegistryRead, kIdentifier));
    EXPECT_EQ(readOnly->AddString("New", "value"), 0x8000u);
    EXPECT_FALSE(readOnly->IsExists("New"));
    EXPECT_TRUE(readOnly->IsExists("Stored"));

    const Handle writeOnly(XpCreateRegistry("", 0, kXpRegistryWrite, kIdentifier));
    EXPECT_EQ(writeOnly->FindString("Stored", "default"), "default");
    EXPECT_TRUE(writeOnly->IsExists("Stored"));
    EXPECT_EQ(writeOnly->AddString("New", "value"), 0u);
    EXPECT_EQ(readOnly->FindString("New", "default"), "value");
}

TEST_F(XpRegistryTest, ValueWrittenThroughOneHandleIsSeenByAnother) {
    const Handle reader(XpCreateRegistry("App", 0, kXpRegistryRead, kIdentifier));
    const Handle writer(
        XpCreateRegistry("App", 0, kXpRegistryRead | kXpRegistryWrite, kIdentifier));
    // Reading before the first write matters: a handle that kept what it saw here would miss the
    // values written next through the other one.
    EXPECT_EQ(reader->FindInt32("Level", 0), 0);
    ASSERT_EQ(writer->AddBool("Enabled", true), 0u);
    ASSERT_EQ(writer->AddInt32("Level", -4), 0u);
    ASSERT_EQ(writer->AddString("Url", "http://127.0.0.1/list.json"), 0u);
    ASSERT_EQ(writer->AddStringArray("Ignored", {"MTP", "USB"}), 0u);
    ASSERT_EQ(writer->AddStringArray("None", {}), 0u);
    EXPECT_TRUE(reader->FindBool("Enabled", false));
    EXPECT_EQ(reader->FindInt32("Level", 0), -4);
    EXPECT_EQ(reader->FindString("Url", ""), "http://127.0.0.1/list.json");
    EXPECT_EQ(reader->FindStringArray("Ignored", {}), (Strings{"MTP", "USB"}));
    // An empty array written on purpose must come back empty and not as the default.
    EXPECT_EQ(reader->FindStringArray("None", {"default"}), Strings{});
    EXPECT_EQ(Preferences::AppPreferences(kIdentifier).GetInteger("App/Level"),
              std::optional<std::int32_t>(-4));
}

TEST_F(XpRegistryTest, EmptyIdentifierIsTheRunningApplication) {
    const Handle registry(XpCreateRegistry("", 0, kXpRegistryRead | kXpRegistryWrite, ""));
    ASSERT_NE(registry.registry, nullptr);
    ASSERT_EQ(registry->AddInt32("Level", 2), 0u);
    // With an empty identifier the file is named after the executable, so the value must be found
    // under that name.
    const std::string executable = fs::read_symlink("/proc/self/exe").filename();
    EXPECT_EQ(Preferences::AppPreferences(executable).GetInteger("Level"),
              std::optional<std::int32_t>(2));
}

// A file that cannot be parsed makes each kind of write fail. The old text must survive unchanged,
// so that a damaged file is not replaced by one holding only the new value.
TEST_F(XpRegistryTest, FailedWriteIsReported) {
    store("this is no JSON");
    const Handle registry(XpCreateRegistry("", 0, kXpRegistryWrite, kIdentifier));
    EXPECT_EQ(registry->AddBool("Enabled", true), 0x8000u);
    EXPECT_EQ(registry->AddInt32("Level", 1), 0x8000u);
    EXPECT_EQ(registry->AddString("Url", "x"), 0x8000u);
    EXPECT_EQ(registry->AddStringArray("Ignored", {"x"}), 0x8000u);
    std::ifstream stream(config_ / (std::string(kIdentifier) + ".json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()),
              "this is no JSON");
}

} // namespace
