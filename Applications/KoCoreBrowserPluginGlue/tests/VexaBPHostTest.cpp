/*
 * Runs the built library the way a host does: load it, look up its functions, create a glue
 * object, send commands, then delete the object, finalize and close the handle, in that order.
 * What MethodCall returns is compared at once, while events come later and are awaited by their
 * index in the recording callbacks. Some tests send a cancel at the end as a marker: if its event
 * has the next index, nothing was sent before it. The expected environment is worked out from the
 * machine the test runs on.
 */
#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoCoreBrowserPluginGlue.h"
#include "support/ForeignGlue.h"
#include "support/RecordingGlueCallbacks.h"

namespace {

using StringMap = std::map<std::string, std::string>;

// An upper limit for one wait; reaching it fails the test.
constexpr std::chrono::seconds kEventTimeout{30};

// The library as a host sees it: loaded at run time, reached only through its three
// exported functions.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every function at load time, so a missing symbol fails here and not at
        // some later call. RTLD_LOCAL keeps the library's symbols from serving other libraries.
        handle_ = dlopen(VEXA_BP_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        // The pointer types are taken from the header's declarations, so the casts follow a
        // changed signature without an edit here.
        createGlueObject_ =
            reinterpret_cast<decltype(&CreateGlueObject)>(dlsym(handle_, "CreateGlueObject"));
        deleteGlueObject_ =
            reinterpret_cast<decltype(&DeleteGlueObject)>(dlsym(handle_, "DeleteGlueObject"));
        finalize_ = reinterpret_cast<decltype(&Finalize)>(dlsym(handle_, "Finalize"));
        ASSERT_NE(createGlueObject_, nullptr);
        ASSERT_NE(deleteGlueObject_, nullptr);
        ASSERT_NE(finalize_, nullptr);
        glue_ = createGlueObject_(&callbacks_);
        ASSERT_NE(glue_, nullptr);
    }

    // Also runs when SetUp stopped at a failed assertion, hence the null checks. A test that
    // deletes the glue itself must set glue_ to nullptr, or it would be deleted twice. The
    // callbacks are still alive here, since members are destroyed after TearDown.
    void TearDown() override {
        if (glue_ != nullptr) {
            deleteGlueObject_(glue_);
            finalize_();
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    // Events are numbered from 0 over the whole life of callbacks_. A timeout records a failure
    // and returns an empty event, so the test carries on and the caller's comparison fails as
    // well.
    RecordedEvent nextEvent(std::size_t index) {
        std::optional<RecordedEvent> event = callbacks_.WaitForEvent(index, kEventTimeout);
        if (!event) {
            ADD_FAILURE() << "no event " << index << " within " << kEventTimeout.count() << " s";
            return RecordedEvent{};
        }
        return *event;
    }

    decltype(&CreateGlueObject) createGlueObject_ = nullptr;
    decltype(&DeleteGlueObject) deleteGlueObject_ = nullptr;
    decltype(&Finalize) finalize_ = nullptr;
    RecordingGlueCallbacks callbacks_;
    KoCoreBrowserPluginGlue* glue_ = nullptr;

private:
    void* handle_ = nullptr;
};

const RecordedEvent kFinishedToCancel{"korvex_ev_finish_to_cancel_successfully", {}, 0};

TEST_F(LoadedLibrary, CheckOtherInstanceAnswersAbsence) {
    EXPECT_EQ(
        glue_->MethodCall("korvex_check_other_instance", {}),
        (StringMap{{"korvex_result", "success"}, {"check_other_instance_result", "absence"}}));
}

// The variables of the os-release file, read independently of the library.
StringMap osRelease() {
    std::ifstream file("/etc/os-release");
    // The second path is the standard fallback for systems without the file in /etc.
    if (!file) {
        file.open("/usr/lib/os-release");
    }
    StringMap variables;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        // The test for '=' comes first: an empty line has none, so line[0] is read only where
        // there is a character.
        if (equals == std::string::npos || line[0] == '#') {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // Strips one pair of equal quotes, so "10.2" with its quotes, six characters, becomes the
        // four characters 10.2. The size check stops a single quote from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        variables[line.substr(0, equals)] = value;
    }
    return variables;
}

// What the library must answer on this machine: its version padded to three numbers, a
// major version above 9 counting as the platform the page calls "Mac".
StringMap expectedEnvironment() {
    const StringMap release = osRelease();
    std::vector<int> version;
    // Without VERSION_ID no number is read, the version becomes 0.0.0 and the expected answer is
    // err_unknown.
    std::istringstream numbers(release.count("VERSION_ID") ? release.at("VERSION_ID") : "");
    std::string number;
    // Reads at most three parts, and atoi drops leading zeros: "22.04" gives 22 and 4, which the
    // resize pads to 22.4.0, and "12" becomes 12.0.0.
    while (version.size() < 3 && std::getline(numbers, number, '.')) {
        version.push_back(std::atoi(number.c_str()));
    }
    version.resize(3, 0);
    // Zeroed first, so a failing uname leaves an empty machine name, which ends in the err_unknown
    // branch.
    utsname machine{};
    uname(&machine);
    const std::string architecture = machine.machine;
    // A major version of 9 or less, or a machine such as aarch64, makes the whole answer a single
    // error entry without any details.
    if (version[0] <= 9 || (architecture != "x86_64" && architecture != "i386")) {
        return {{"korvex_result", "err_unknown"}};
    }
    return {
        {"korvex_result", "success"},
        {"platform_type", "Mac"},
        {"platform_name", release.count("NAME") ? release.at("NAME") : ""},
        {"platform_version", std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                                 std::to_string(version[2])},
        {"kern_architecture", architecture == "x86_64" ? "arch_x86_64" : "arch_i386"},
        {"service_pack_number", ""},
        {"required_components", ""},
        {"process_mode", "mode_none_protected"},
    };
}

TEST_F(LoadedLibrary, EnvironmentInformationDescribesThisMachine) {
    EXPECT_EQ(glue_->MethodCall("korvex_get_environment_information", {}), expectedEnvironment());
}

TEST_F(LoadedLibrary, RefusedTaskDownloadEndsTheStartInOneUnknownError) {
    const std::string url = "https://portal.example/task?id=7";

    EXPECT_EQ(glue_->MethodCall("korvex_request_sequence_start", {{"trigger_url", url}}),
              (StringMap{{"korvex_result", "success"}}));
    // The start command answered success although the download fails: that answer only says the
    // request was taken, and the failure follows as an event.
    EXPECT_EQ(nextEvent(0),
              (RecordedEvent{"korvex_ev_unknown_error", {{"device_result_code", "0"}}, 0}));
    // Read after the error has arrived, when the one attempt to download is over.
    EXPECT_EQ(callbacks_.DownloadedUrls(), std::vector<std::string>{url});

    // The cancel's event comes next: nothing else followed the error.
    EXPECT_EQ(glue_->MethodCall("korvex_request_sequence_cancel", {}),
              (StringMap{{"korvex_result", "success"}}));
    EXPECT_EQ(nextEvent(1), kFinishedToCancel);
}

TEST_F(LoadedLibrary, CancelWhileIdleFinishesToCancel) {
    EXPECT_EQ(glue_->MethodCall("korvex_request_sequence_cancel", {}),
              (StringMap{{"korvex_result", "success"}}));
    EXPECT_EQ(nextEvent(0), kFinishedToCancel);
}

TEST_F(LoadedLibrary, UnknownCommandAnswersSuccessAndStartsNothing) {
    // A URL is passed along, so a start by mistake would show up as a download or as an event
    // ahead of the cancel's.
    EXPECT_EQ(glue_->MethodCall("korvex_get_result", {{"trigger_url", "https://portal.example/"}}),
              (StringMap{{"korvex_result", "success"}}));

    EXPECT_EQ(glue_->MethodCall("korvex_request_sequence_cancel", {}),
              (StringMap{{"korvex_result", "success"}}));
    EXPECT_EQ(nextEvent(0), kFinishedToCancel);
    EXPECT_TRUE(callbacks_.DownloadedUrls().empty());
    EXPECT_EQ(callbacks_.ReservedCalls(), 0);
}

TEST_F(LoadedLibrary, FinalizeTwiceIsHarmlessAndTheLibraryStaysUsable) {
    deleteGlueObject_(glue_);
    // Cleared so that TearDown neither deletes the object again nor finalizes once more.
    glue_ = nullptr;
    finalize_();
    finalize_();

    RecordingGlueCallbacks laterCallbacks;
    KoCoreBrowserPluginGlue* later = createGlueObject_(&laterCallbacks);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(
        later->MethodCall("korvex_check_other_instance", {}).at("check_other_instance_result"),
        "absence");
    // Has to happen before the test returns, because laterCallbacks is local and the glue holds
    // its address.
    deleteGlueObject_(later);
    finalize_();
}

// The library's own settings and logger, inside it, follow the user's preferences.
class LoadedLibraryWithLog : public LoadedLibrary {
protected:
    // Built with the fixture object, before SetUp loads the library, so the library finds the
    // preferences already written.
    CapturedLog log_;
};

TEST_F(LoadedLibraryWithLog, LogsTheHostsCallsUntilFinalize) {
    glue_->MethodCall("korvex_check_other_instance", {});
    glue_->MethodCall("korvex_request_sequence_cancel", {});
    // Waiting here makes sure the status has been reported before the glue is deleted; otherwise
    // its line might not be in the log.
    EXPECT_EQ(nextEvent(0), kFinishedToCancel);
    deleteGlueObject_(glue_);
    glue_ = nullptr;
    finalize_();

    const std::vector<std::string> lines = log_.Lines();
    // A line that is not found gets the position lines.size().
    const auto position = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const std::vector<std::string> inOrder = {
        "@   INFO@ Glue : [korvex_check_other_instance] call",
        "@   INFO@ Glue : [korvex_request_sequence_cancel] call",
        "@   INFO@ Glue : Accepted CoreStatus (0x6)",
        "@   INFO@ Glue : Glue destructor called",
        "@   INFO@ Glue : Finalize",
    };
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        // Presence is checked before order, since a missing line's position is past all others and
        // would pass as coming after its predecessor. Other lines may stand in between.
        ASSERT_LT(position(inOrder[i]), static_cast<long>(lines.size())) << inOrder[i];
        if (i > 0) {
            EXPECT_LT(position(inOrder[i - 1]), position(inOrder[i])) << inOrder[i];
        }
    }
    EXPECT_EQ(lines.back(), inOrder.back());
}

// The library's threads may still run code of it after the host's last dlclose.
TEST(VexaBPLoading, StaysMappedAfterTheLastDlclose) {
    void* handle = dlopen(VEXA_BP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    ASSERT_EQ(dlclose(handle), 0) << dlerror();

    // RTLD_NOLOAD never loads anything: it gives a handle only if the library is still in the
    // process.
    void* stillLoaded = dlopen(VEXA_BP_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr);
    if (stillLoaded != nullptr) {
        // The successful lookup took a reference of its own, which is given back here.
        dlclose(stillLoaded);
    }
}

TEST_F(LoadedLibrary, NullAndForeignObjectsAreRefused) {
    EXPECT_EQ(createGlueObject_(nullptr), nullptr);
    deleteGlueObject_(nullptr);

    // Declared before foreign, which refers to it, and so outlives it. The object lives on the
    // stack, where a delete would be invalid; the flag shows that the library left it alone.
    bool destroyed = false;
    ForeignGlue foreign(destroyed);
    deleteGlueObject_(&foreign);
    EXPECT_FALSE(destroyed);
}

} // namespace
