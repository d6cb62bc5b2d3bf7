/*
 * Checks how camera reports turn into event messages, with one table of cases for request results
 * and one for received commands. In both, a null event type means that nothing may come out;
 * otherwise the event's exact class is compared through typeid, and then its arguments. Small stub
 * commands supply type values that the real command classes do not have.
 */
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CameraReportEvents.h"
#include "CapturedLog.h"
#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "KoCoreControllerEvent.h"
#include "KoCoreResultCodes.h"
#include "KoVidPid.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"
#include "TcptCommands.h"
#include "XpString.h"

namespace {

using namespace KoCoreControllerEvent;

// What a report is expected to become: no event, or an event of one class whose
// arguments are checked by the case.
struct ResultCase {
    const char* name;
    int requestType;
    int result;
    // Passed on as they are; boost::any keeps the exact type, so 2 and 2u are different inputs.
    std::vector<boost::any> args;
    // Null when the report must produce no event.
    const std::type_info* event;
    // Must be set whenever event is set, since calling an empty std::function throws; rows without
    // an event never reach the call.
    std::function<void(const KoMessage&)> check;
};

// Success is told by the event's class alone, without even a KEY_RESULT of 0.
void noArguments(const KoMessage& event) {
    EXPECT_TRUE(event.GetArgs()->empty());
}

// Expects the code as the sole argument. A missing KEY_RESULT reads as -1, which matches none of
// the expected codes, so the case fails instead of crashing.
std::function<void(const KoMessage&)> resultIs(int code) {
    return [code](const KoMessage& event) {
        EXPECT_EQ(1u, event.GetArgs()->size());
        EXPECT_EQ(code, event.Arg<int>(KEY_RESULT).value_or(-1));
    };
}

// Mask 0xF with two cameras. The same count under mask 4 yields no event, so the mask decides
// whether a count is announced.
const std::vector<boost::any> kCountOfTwo = {KoUsbMode(0xF), 2u};

TEST(CameraReportEventsTest, RequestResultsBecomeTheEventsOfTheirType) {
    // The types are literals and do not follow a renumbering in MtpRequestTypes.h. Two types are
    // lopsided: a close (105) yields no event even when it fails, and a send (106) yields one only
    // when it fails. A count that succeeded but came without usable values is announced as failure
    // 0x8004.
    const ResultCase cases[] = {
        {"count over every mode", 102, 0, kCountOfTwo, &typeid(NotifyDeviceCount),
         [](const KoMessage& event) {
             EXPECT_EQ(1u, event.GetArgs()->size());
             EXPECT_EQ(2u, event.Arg<unsigned int>(KEY_DEVICE_COUNT).value_or(0));
         }},
        {"count over one mode", 102, 0, {KoUsbMode(4), 2u}, nullptr, nullptr},
        {"count without its values", 102, 0, {}, &typeid(NotifyDeviceCount), resultIs(0x8004)},
        {"count with values of the wrong type",
         102,
         0,
         {0xF, 2},
         &typeid(NotifyDeviceCount),
         resultIs(0x8004)},
        {"count failed", 102, 0xC10C, {}, &typeid(NotifyDeviceCount), resultIs(0xC10C)},
        {"mode switched", 103, 0, {}, &typeid(NotifyModeSwitched), noArguments},
        {"mode switch failed", 103, 0xC201, {}, &typeid(NotifyModeSwitched), resultIs(0xC201)},
        {"camera opened", 104, 0, {}, &typeid(NotifyDeviceOpen), noArguments},
        {"camera not opened", 104, 0xC108, {}, &typeid(NotifyDeviceOpen), resultIs(0xC108)},
        {"camera closed", 105, 0, {}, nullptr, nullptr},
        {"camera close failed", 105, 0xC401, {}, nullptr, nullptr},
        {"message sent", 106, 0, {}, nullptr, nullptr},
        {"message not sent", 106, 0xC407, {}, &typeid(NotifyMtpError), resultIs(0xC407)},
        {"no conflicting program", 109, 0, {}, &typeid(NotifyCheckExclusives), noArguments},
        {"conflicting program",
         109,
         0xC901,
         {XpStringT<char>("GVR")},
         &typeid(NotifyCheckExclusives),
         [](const KoMessage& event) {
             // The program's name travels beside the code; the unnamed case below expects the code
             // alone.
             EXPECT_EQ(2u, event.GetArgs()->size());
             EXPECT_EQ("GVR", event.Arg<std::string>(KEY_EXCLUSIVE_APPLICATION).value_or(""));
             EXPECT_EQ(0xC901, event.Arg<int>(KEY_RESULT).value_or(-1));
         }},
        {"conflicting program unnamed",
         109,
         0xC902,
         {},
         &typeid(NotifyCheckExclusives),
         resultIs(0xC902)},
        {"unused type 107", 107, 0, {}, nullptr, nullptr},
        {"unused type 108", 108, 1, {}, nullptr, nullptr},
        {"unknown type", 300, 1, {}, nullptr, nullptr},
    };
    for (const ResultCase& report : cases) {
        SCOPED_TRACE(report.name);
        const XpSharedPtr<KoMessage> event =
            EventForMtpResult(report.requestType, report.result, report.args);
        if (report.event == nullptr) {
            EXPECT_EQ(nullptr, event.get());
            continue;
        }
        // ASSERT ends the test here, because the lines below dereference the event.
        ASSERT_NE(nullptr, event.get());
        // typeid on the dereferenced pointer gives the object's dynamic class, so an event of a
        // base or sibling class does not pass.
        EXPECT_EQ(*report.event, typeid(*event));
        // The events share one message id; their class tells them apart.
        EXPECT_EQ(EVENT_MESSAGE_ID, event->GetMessageId());
        report.check(*event);
    }
}

// Commands whose type lies outside their protocol's set.
class OddIdbpCommand : public IdbpByeCommand {
public:
    // All else is inherited from the Bye command, its protocol included, so only the type value
    // 0x403 is out of place.
    IdbpCommandType GetIdbpCommandType() const override { return IdbpCommandType(0x403); }
};

class OddTcptCommand : public TcptConnectCommand {
public:
    // Same scheme for TCPT: a genuine Connect command apart from its type value.
    TcptCommandType GetTcptCommandType() const override { return TcptCommandType(0x505); }
};

class OddRestLikeCommand : public RestLikeStartTaskResponseCommand {
public:
    // The value 6 must give "Unknown Command", whereas a request of a known type gives "Unexpected
    // Command".
    RestLikeCommandType GetRestLikeCommandType() const override { return RestLikeCommandType(6); }
};

// A command of no IDCP family.
class ForeignCommand : public IIdcpCommand {
public:
    void Save(IArchiveSerializer&) override {}
    void Load(IArchiveDeserializer&) override {}
    // This value leads to the "Unknown IDCP Protocol" warning; the empty Save and Load play no
    // part in the case.
    ProtocolType GetProtocolType() const override { return PROTOCOL_TYPE_INVALID; }
    const XpStringT<char>& GetCommandName() const override { return name_; }

private:
    // GetCommandName returns a reference, so the name has to live in the object; a temporary would
    // dangle.
    XpStringT<char> name_;
};

// Makes a default-constructed Command and hands it over as its interface, which keeps each table
// row to one expression.
template <class Command>
XpSharedPtr<IIdcpCommand> a() {
    return XpSharedPtr<IIdcpCommand>(new Command());
}

// Each row sets exactly one of event and warning. A row with both null would build a std::string
// from a null pointer in the loop.
struct CommandCase {
    const char* name;
    XpSharedPtr<IIdcpCommand> command;
    const std::type_info* event; // null: dropped with the warning
    const char* warning;
};

TEST(CameraReportEventsTest, CameraCommandsBecomeTheEventsOfTheirFamilyAndType) {
    // "Unexpected" marks a known type that has no event, such as ProxyHello or the task requests;
    // "Unknown" marks a type value or protocol outside the known set.
    const CommandCase cases[] = {
        {"IDBP ProxyHello", a<IdbpProxyHelloCommand>(), nullptr, "Unexpected IDBP Command"},
        {"IDBP DeviceHello", a<IdbpDeviceHelloCommand>(), &typeid(NotifyIDBPDeviceHello), nullptr},
        {"IDBP Bye", a<IdbpByeCommand>(), &typeid(NotifyIDBPBye), nullptr},
        {"IDBP of an unknown type", a<OddIdbpCommand>(), nullptr, "Unknown IDBP Command"},
        {"TCPT Connect", a<TcptConnectCommand>(), &typeid(NotifyTCPTConnect), nullptr},
        {"TCPT Disconnect", a<TcptDisconnectCommand>(), &typeid(NotifyTCPTDisconnect), nullptr},
        {"TCPT SendData", a<TcptSendDataCommand>(), &typeid(NotifyTCPTSendData), nullptr},
        {"TCPT Notify", a<TcptNotifyCommand>(), nullptr, "Unexpected TCPT Command"},
        {"TCPT of an unknown type", a<OddTcptCommand>(), nullptr, "Unknown TCPT Command"},
        {"StartTask request", a<RestLikeStartTaskRequestCommand>(), nullptr, "Unexpected Command"},
        {"StartTask response", a<RestLikeStartTaskResponseCommand>(),
         &typeid(NotifyRESTLikeStartTaskResponse), nullptr},
        {"CancelTask request", a<RestLikeCancelTaskRequestCommand>(), nullptr,
         "Unexpected Command"},
        {"CancelTask response", a<RestLikeCancelTaskResponseCommand>(),
         &typeid(NotifyRESTLikeCancelTaskResponse), nullptr},
        {"Progress", a<RestLikeProgressNotificationCommand>(), &typeid(NotifyRESTLikeProgress),
         nullptr},
        {"Complete", a<RestLikeCompleteNotificationCommand>(), &typeid(NotifyRESTLikeComplete),
         nullptr},
        {"REST-like of an unknown type", a<OddRestLikeCommand>(), nullptr, "Unknown Command"},
        {"no IDCP family", a<ForeignCommand>(), nullptr, "Unknown IDCP Protocol"},
    };
    for (const CommandCase& received : cases) {
        SCOPED_TRACE(received.name);
        // A fresh capture for each case keeps one row's warning from being counted in the next.
        CapturedLog log;
        const XpSharedPtr<KoMessage> event = EventForIdcpCommand(received.command);
        if (received.event == nullptr) {
            EXPECT_EQ(nullptr, event.get());
            // ElementsAre with a single matcher demands exactly one log line, at WARN level under
            // Core and containing the row's text.
            EXPECT_THAT(log.Lines(), ::testing::ElementsAre(::testing::HasSubstr(
                                         std::string("@   WARN@ Core : ") + received.warning)));
            continue;
        }
        ASSERT_NE(nullptr, event.get());
        EXPECT_EQ(*received.event, typeid(*event));
        const boost::optional<XpSharedPtr<IIdcpCommand>> carried =
            event->Arg<XpSharedPtr<IIdcpCommand>>(KEY_IDCP_COMMAND);
        // Guards the dereference below: the optional is empty if the event lacks the command or
        // holds it under another type.
        ASSERT_TRUE(carried);
        // Compares addresses: the event must carry the very command that was received, not a copy.
        EXPECT_EQ(received.command.get(), carried->get());
    }
}

} // namespace
