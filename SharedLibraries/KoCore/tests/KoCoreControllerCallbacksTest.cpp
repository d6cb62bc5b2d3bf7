/*
 * Calls the controller's network and camera callbacks directly and checks two things: the code
 * handed back to the caller and the message left in the queue. The fixture tests take that message
 * themselves with PopMessage, which gives null once the queue is empty. A callback can thus be
 * shown to post one event, or none. The last test has a controller of its own and gets it going
 * first, because reading a camera message needs the state machine.
 */
#include <functional>
#include <typeinfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoCoreController.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreResultCodes.h"
#include "support/FakeMtpController.h"
#include "support/RecordingCoreCallback.h"

namespace {

using namespace KoCoreControllerEvent;

// The controller's callback faces, with the worker not started, so that what they post
// stays in the queue for the test to take.
class KoCoreControllerCallbacksTest : public ::testing::Test {
protected:
    KoCoreControllerCallbacksTest() : controller_(&host_, cameras_) {}

    // Takes the message and then pops again to prove that nothing else was queued. The result is
    // null when nothing was posted, so callers assert on it before they use it.
    XpSharedPtr<KoMessage> onlyMessage() {
        XpSharedPtr<KoMessage> message = controller_.PopMessage();
        EXPECT_EQ(nullptr, controller_.PopMessage().get()) << "exactly one message was posted";
        return message;
    }

    // The order of these members matters: the controller is given the host and the factory, so
    // both are built before it and destroyed after it.
    RecordingCoreCallback host_;
    FakeMtpControllerFactory cameras_;
    KoCoreController controller_;
};

// Pairs one callback with the event class it must post. The reference is safe to keep because
// type_info objects live until the program ends.
struct NetworkReport {
    const char* name;
    std::function<XpError(ITCPCallback&)> report;
    const std::type_info& event;
};

TEST_F(KoCoreControllerCallbacksTest, NetworkReportsCarryTheConnectionAndTheResult) {
    const NetworkReport reports[] = {
        {"connected", [](ITCPCallback& c) { return c.OnTcpResultConnect(7, 0xC501); },
         typeid(NotifyNetworkConnected)},
        {"disconnected", [](ITCPCallback& c) { return c.OnTcpResultDisconnect(7, 0xC501); },
         typeid(NotifyNetworkDisconnected)},
        {"data written", [](ITCPCallback& c) { return c.OnTcpResultSendData(7, 0xC501); },
         typeid(NotifyNetworkSendDataResult)},
        {"connection failed", [](ITCPCallback& c) { return c.OnTcpError(7, 0xC501); },
         typeid(NotifyNetworkError)},
    };
    for (const NetworkReport& report : reports) {
        SCOPED_TRACE(report.name);
        EXPECT_EQ(kXpErrSuccess, report.report(controller_));

        const XpSharedPtr<KoMessage> event = onlyMessage();
        ASSERT_NE(nullptr, event.get());
        // Compares the dynamic type, so a base class or a related event does not pass for the
        // expected one.
        EXPECT_EQ(report.event, typeid(*event));
        // A missing argument reads as 0 here, which differs from the 7 and the 0xC501 passed in
        // and therefore fails the comparison.
        EXPECT_EQ(7u, event->Arg<unsigned int>(KEY_CONNECTION_ID).value_or(0));
        EXPECT_EQ(0xC501, event->Arg<int>(KEY_RESULT).value_or(0));
    }
}

TEST_F(KoCoreControllerCallbacksTest, APollingFailureBecomesAnMtpError) {
    // The return value says that the report was accepted; the failure itself travels in the event.
    EXPECT_EQ(kXpErrSuccess, controller_.OnMtpError(0xC401));

    const XpSharedPtr<KoMessage> event = onlyMessage();
    ASSERT_NE(nullptr, event.get());
    EXPECT_EQ(typeid(NotifyMtpError), typeid(*event));
    EXPECT_EQ(0xC401, event->Arg<int>(KEY_RESULT).value_or(0));
}

TEST_F(KoCoreControllerCallbacksTest, ARequestResultIsPostedAsItsEvent) {
    // A failed result, 0xC108, is posted as the same event as a success would be; judging the code
    // is left to whoever handles the event.
    EXPECT_EQ(kXpErrSuccess, controller_.OnMtpResult(104, 0xC108, {}));

    const XpSharedPtr<KoMessage> event = onlyMessage();
    ASSERT_NE(nullptr, event.get());
    EXPECT_EQ(typeid(NotifyDeviceOpen), typeid(*event));
}

TEST_F(KoCoreControllerCallbacksTest, AResultWithoutAnEventPostsNothing) {
    // Request 105 posts nothing even with an error code, and the caller still gets success.
    EXPECT_EQ(kXpErrSuccess, controller_.OnMtpResult(105, 0xC401, {}));
    EXPECT_EQ(nullptr, controller_.PopMessage().get());
}

TEST_F(KoCoreControllerCallbacksTest, AMessageBeforeTheMachineExistsIsRefused) {
    XpSharedPtr<std::vector<unsigned char>> message(new std::vector<unsigned char>{0x00, 0x00});
    EXPECT_EQ(kXpErrNotInitialized, controller_.OnMtpMessage(message));
    EXPECT_EQ(nullptr, controller_.PopMessage().get());
}

TEST_F(KoCoreControllerCallbacksTest, NetworkDataBeforeTheMachineExistsIsRefused) {
    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>{0x01});
    EXPECT_EQ(kXpErrNotInitialized, controller_.OnTcpRecvData(3, data));
    // Null data gives a different code in the same state, so the argument is checked before the
    // machine is looked for.
    EXPECT_EQ(kXpErrMissingArgument,
              controller_.OnTcpRecvData(3, XpSharedPtr<std::vector<unsigned char>>()));
    EXPECT_EQ(nullptr, controller_.PopMessage().get());
}

// With the worker running, the machine's analyser reads what the camera sends.
TEST(KoCoreControllerCameraMessageTest, AnUnreadableMessageIsLoggedAndItsCodeReturned) {
    CapturedLog log;
    RecordingCoreCallback host;
    FakeMtpControllerFactory cameras;
    KoCoreController* controller = KoCoreController::Create(&host, cameras);
    bool otherInstance = true;
    // Once this call has succeeded, the message below is analysed instead of being refused as not
    // initialized.
    ASSERT_EQ(kXpErrSuccess, controller->CheckOtherInstance(&otherInstance));

    XpSharedPtr<std::vector<unsigned char>> message(new std::vector<unsigned char>{0x00});
    EXPECT_EQ(kIdcpErrNotInterpretable, controller->OnMtpMessage(message));
    // The controller is deleted before the log is read, so nothing it does can add lines during
    // the check.
    IKoCoreController::DeleteInstance(controller);

    EXPECT_THAT(log.Lines(),
                ::testing::Contains(::testing::HasSubstr(
                    "@  ERROR@ Core : IDCP Analyze Failed For Data From MTP (51202)")));
}

} // namespace
