#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KoCoreResultCodes.h"
#include "MtpRequestTypes.h"
#include "support/RunningSequence.h"

namespace {

using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using Strings = std::vector<std::string>;

struct CancelCase {
    const char* state;
    // Stops the sequence in the state.
    std::function<void(FakeCameraScript&)> script;
    // What the page was told before the cancel.
    std::vector<CoreStatus> before;
    // What the camera side saw, the cancel's Bye and Idling's close included.
    Strings trace;
};

// Wherever it waits, the sequence answers a cancel with the cancelled status and goes back
// to Idling, closing the camera; from the camera-opening stage on a Bye goes out first.
TEST(SequenceCancelTest, ACancelIsAnsweredInEveryStateThatWaits) {
    const CancelCase cases[] = {
        {"DeviceCountWaiting",
         [](FakeCameraScript& s) { s.Hold(MTP_REQUEST_COUNT_DEVICE); },
         {},
         {"count", "close"}},
        {"DeviceConnectConfirmationWaiting",
         [](FakeCameraScript& s) { s.AnswerCount(0); },
         {CoreStatus::DetectNoneDevice},
         {"count", "close"}},
        {"ExclusiveApplicationCheckWaiting",
         [](FakeCameraScript& s) { s.Hold(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS); },
         {},
         {"count", "check", "close"}},
        {"ExclusiveApplicationConfirmationWaiting",
         [](FakeCameraScript& s) {
             s.Answer(MTP_REQUEST_CHECK_EXCLUSIVE_APPLICATIONS, static_cast<int>(kKoErrGvrRunning));
         },
         {CoreStatus::DetectGvr},
         {"count", "check", "close"}},
        {"ModeSwitchWaiting",
         [](FakeCameraScript& s) { s.Hold(MTP_REQUEST_EXEC_SWITCH); },
         {},
         {"count", "check", "switch", "close"}},
        // The Bye meets a camera that is not open; its failed send is dropped in Idling.
        {"DeviceOpenWaiting",
         [](FakeCameraScript& s) {
             s.Hold(MTP_REQUEST_OPEN_DEVICE);
             s.Answer(MTP_REQUEST_SEND_MESSAGE, 0x8101);
         },
         {},
         {"count", "check", "switch", "open", "Bye", "close"}},
        {"DeviceRetryRequestWaiting",
         [](FakeCameraScript& s) {
             s.Answer(MTP_REQUEST_OPEN_DEVICE, static_cast<int>(kKoErrDeviceBusy));
         },
         {CoreStatus::DetectDeviceBusy},
         {"count", "check", "switch", "open", "Bye", "close"}},
        {"IDBPDeviceHelloWaiting",
         [](FakeCameraScript& s) { s.Camera().IgnoreProxyHello(); },
         {},
         {"count", "check", "switch", "open", "Bye", "ProxyHello", "Bye", "close"}},
        {"RESTLikeStartTaskResponseWaiting",
         [](FakeCameraScript& s) { s.Camera().AnswerStartTask(0, 0); },
         {},
         {"count", "check", "switch", "open", "Bye", "ProxyHello", "StartTask", "Bye", "close"}},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.state);
        RunningSequence sequence;
        c.script(sequence.cameras.Script());
        ASSERT_TRUE(sequence.Start());
        ASSERT_EQ(c.before, sequence.host.Statuses());

        sequence.Controller().RequestCancel();
        ASSERT_TRUE(sequence.Settle());

        std::vector<CoreStatus> statuses = c.before;
        statuses.push_back(CoreStatus::FinishToCancelSuccessfully);
        EXPECT_EQ(statuses, sequence.host.Statuses());
        EXPECT_TRUE(sequence.host.Errors().empty());
        EXPECT_EQ(c.trace, sequence.Trace());
        EXPECT_FALSE(sequence.Camera()->Running());
    }
}

// The late answer to the request that was running when the cancel came finds Idling.
TEST(SequenceCancelTest, TheAnswerAfterACancelIsDroppedInIdling) {
    RunningSequence sequence;
    sequence.cameras.Script().Camera().AnswerStartTask(0, 0);
    ASSERT_TRUE(sequence.Start());
    sequence.Controller().RequestCancel();
    ASSERT_TRUE(sequence.Settle());

    sequence.Controller().OnMtpResult(MTP_REQUEST_OPEN_DEVICE, 0xC108, {});
    sequence.Controller().OnMtpError(0xC401);
    ASSERT_TRUE(sequence.Settle());

    EXPECT_EQ(std::vector<CoreStatus>{CoreStatus::FinishToCancelSuccessfully},
              sequence.host.Statuses());
    EXPECT_TRUE(sequence.host.Errors().empty());
}

} // namespace
