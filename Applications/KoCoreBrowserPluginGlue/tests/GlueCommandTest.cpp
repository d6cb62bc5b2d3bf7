/*
 * Checks the command side of the glue and its exported functions against a fake controller that
 * records its calls. A table of cases drives MethodCall and compares the full answer and the exact
 * list of controller calls. Separate tests cover names that match no command, a glue without a
 * controller, and the rules of CreateGlueObject and DeleteGlueObject for null, foreign and own
 * objects.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KoCoreBrowserPluginGlueImp.h"
#include "support/FakeCoreController.h"
#include "support/ForeignGlue.h"
#include "support/RecordingGlueCallbacks.h"

namespace {

using StringMap = std::map<std::string, std::string>;

// A glue object over a fake controller that it owns, as CreateGlueObject would make it.
struct GlueOverFake {
    // The member order matters: the controller pointer is set before the glue takes it, and the
    // glue is destroyed before the callbacks it points to.
    GlueOverFake() : controller(new FakeCoreController), glue(&callbacks, controller) {}

    RecordingGlueCallbacks callbacks;
    // Kept only to set answers and read calls; the glue owns the object and deletes it, so the
    // fixture must not.
    FakeCoreController* controller;
    KoCoreBrowserPluginGlueImp glue;
};

// One row holds the command and its parameters, what the fake is told to answer, and the calls and
// answer expected from that.
struct CommandCase {
    const char* command;
    StringMap params;
    XpError controllerResult;
    bool otherInstance;
    std::vector<std::string> expectedCalls;
    StringMap expectedResult;
};

// Compared as whole maps, so an unexpected extra key fails a test as surely as a wrong word.
const StringMap kSuccess{{"korvex_result", "success"}};
const StringMap kUnknownError{{"korvex_result", "err_unknown"}};

TEST(GlueCommand, EachCommandRunsItsControllerOperationAndMapsTheResult) {
    // The rows with 0xC001 show that only the start request gets its own error word. The row that
    // sets otherInstance to true and answers 0x8000 shows that the flag is not reported after a
    // failed check. Parameters a command does not use are ignored, as "url" and the cancel
    // request's "trigger_url" are.
    const std::vector<CommandCase> cases = {
        {"korvex_request_sequence_start",
         {{"trigger_url", "https://portal.example/task?id=1"}},
         0,
         false,
         {"RequestDownload:https://portal.example/task?id=1"},
         kSuccess},
        {"korvex_request_sequence_start", {}, 0, false, {"RequestDownload:"}, kSuccess},
        {"korvex_request_sequence_start",
         {{"url", "ignored"}, {"trigger_url", "t"}},
         0,
         false,
         {"RequestDownload:t"},
         kSuccess},
        {"korvex_request_sequence_start",
         {},
         0xC001,
         false,
         {"RequestDownload:"},
         {{"korvex_result", "err_not_primary_instance"}}},
        {"korvex_request_sequence_start", {}, 0x8000, false, {"RequestDownload:"}, kUnknownError},
        {"korvex_request_sequence_start", {}, 0x8002, false, {"RequestDownload:"}, kUnknownError},
        {"korvex_request_sequence_cancel",
         {{"trigger_url", "t"}},
         0,
         false,
         {"RequestCancel"},
         kSuccess},
        {"korvex_request_sequence_cancel", {}, 0xC001, false, {"RequestCancel"}, kUnknownError},
        {"korvex_notify_confirmed_device_connection",
         {},
         0,
         false,
         {"ConfirmedDeviceConnection"},
         kSuccess},
        {"korvex_notify_confirmed_device_connection",
         {},
         0x8000,
         false,
         {"ConfirmedDeviceConnection"},
         kUnknownError},
        {"korvex_notify_confirmed_exclusive_application",
         {},
         0,
         false,
         {"ConfirmedExclusiveApplications"},
         kSuccess},
        {"korvex_notify_confirmed_exclusive_application",
         {},
         0x8000,
         false,
         {"ConfirmedExclusiveApplications"},
         kUnknownError},
        {"korvex_request_retry_for_device_busy",
         {},
         0,
         false,
         {"RequestRetryForDeviceBusy"},
         kSuccess},
        {"korvex_request_retry_for_device_busy",
         {},
         0x8000,
         false,
         {"RequestRetryForDeviceBusy"},
         kUnknownError},
        {"korvex_check_other_instance",
         {},
         0,
         false,
         {"CheckOtherInstance"},
         {{"korvex_result", "success"}, {"check_other_instance_result", "absence"}}},
        {"korvex_check_other_instance",
         {},
         0,
         true,
         {"CheckOtherInstance"},
         {{"korvex_result", "success"}, {"check_other_instance_result", "existence"}}},
        {"korvex_check_other_instance", {}, 0x8000, true, {"CheckOtherInstance"}, kUnknownError},
        {"korvex_check_other_instance", {}, 0x8002, false, {"CheckOtherInstance"}, kUnknownError},
        {"korvex_check_other_instance", {}, 0xC001, false, {"CheckOtherInstance"}, kUnknownError},
    };
    for (const CommandCase& c : cases) {
        // The code appears in decimal in a failure message: 0xC001 is shown as 49153.
        SCOPED_TRACE(std::string(c.command) + " answered " + std::to_string(c.controllerResult));
        // Made anew for each row, so recorded calls cannot carry over from the row before.
        GlueOverFake fixture;
        fixture.controller->result = c.controllerResult;
        fixture.controller->otherInstance = c.otherInstance;

        EXPECT_EQ(fixture.glue.MethodCall(c.command, c.params), c.expectedResult);
        EXPECT_EQ(fixture.controller->calls, c.expectedCalls);
        // Commands answer through their return value alone and raise no event.
        EXPECT_TRUE(fixture.callbacks.Events().empty());
    }
}

TEST(GlueCommand, NamesThatMatchNoCommandAnswerSuccessAndCallNothing) {
    // Near misses of real names: other letter case, a space at either end, a shortened name. The
    // last one has a zero character after the 30 letters of the cancel command and then an "x", 32
    // in all, and would match if the comparison stopped at the zero.
    const std::vector<std::string> names = {"",
                                            "KORVEX_REQUEST_SEQUENCE_START",
                                            "korvex_Request_Sequence_Cancel",
                                            "korvex_request_sequence_start ",
                                            " korvex_check_other_instance",
                                            "korvex_request_sequence",
                                            "korvex_get_result",
                                            "korvex_get_appversion",
                                            std::string("korvex_request_sequence_cancel\0x", 32)};
    for (const std::string& name : names) {
        SCOPED_TRACE("'" + name + "'");
        GlueOverFake fixture;
        // With this code any command that reached the controller would answer "err_unknown", so
        // "success" shows that none did.
        fixture.controller->result = 0x8000;

        EXPECT_EQ(fixture.glue.MethodCall(name, {{"trigger_url", "t"}}), kSuccess);
        EXPECT_TRUE(fixture.controller->calls.empty());
        EXPECT_TRUE(fixture.callbacks.Events().empty());
    }
}

TEST(GlueCommand, CommandsWithoutControllerFailInsteadOfCrashing) {
    RecordingGlueCallbacks callbacks;
    // This constructor makes no controller, and setupCoreController is deliberately not called.
    KoCoreBrowserPluginGlueImp glue(&callbacks);

    EXPECT_EQ(glue.MethodCall("korvex_request_sequence_cancel", {}), kUnknownError);
    EXPECT_EQ(glue.MethodCall("korvex_check_other_instance", {}), kUnknownError);
    // The controller is looked at only after a name has matched, so an unknown name answers
    // "success" here too.
    EXPECT_EQ(glue.MethodCall("no_such_command", {}), kSuccess);
}

// Null is turned away before a glue object or a controller is made.
TEST(GlueExports, CreateWithoutCallbacksGivesNull) {
    EXPECT_EQ(CreateGlueObject(nullptr), nullptr);
}

TEST(GlueExports, DeleteIgnoresNullAndForeignObjects) {
    DeleteGlueObject(nullptr);

    bool destroyed = false;
    // Lives on the stack, so the export must leave it alone; its own destructor runs only after
    // the flag has been checked.
    ForeignGlue foreign(destroyed);
    DeleteGlueObject(&foreign);
    EXPECT_FALSE(destroyed);
}

TEST(GlueExports, DeleteDestroysTheGlueAndItsController) {
    RecordingGlueCallbacks callbacks;
    bool destroyed = false;
    // Held by the interface type, as a host would hold it, so the deletion has to find the
    // implementation class through the cast. The flag belongs to the controller and shows that the
    // deletion got that far.
    KoCoreBrowserPluginGlue* glue =
        new KoCoreBrowserPluginGlueImp(&callbacks, new FakeCoreController(&destroyed));

    DeleteGlueObject(glue);
    EXPECT_TRUE(destroyed);
}

} // namespace
