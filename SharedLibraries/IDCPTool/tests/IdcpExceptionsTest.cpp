/*
 * Pins the wording of the reason strings built by the IDCP exception classes and checks how those
 * classes behave when thrown. A table drives one parameterised test: each row holds a builder call
 * and the literal text it must give, so a change of a single character fails that row. The other
 * tests throw the listed classes and catch them through their common base, and check that
 * converting a text to the library's string type does not treat it as a format.
 */
#include "IdcpExceptions.h"
#include "RestLikeVocabulary.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace IDCP;

// One row of the table. The name becomes the suffix of the test's name, so it must be unique and
// hold only letters, digits and underscores, as GoogleTest demands.
struct ReasonCase {
    const char* name;
    // Called in the test body, not while the table is built, so a builder that throws fails its
    // own row only.
    std::function<std::string()> build;
    const char* expected;
};

class ReasonTexts : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTexts, AreTheSystemsOwnTexts) {
    // The left side is a std::string, so characters are compared; with two plain char pointers
    // this would compare addresses.
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    IdcpExceptions, ReasonTexts,
    testing::Values(
        ReasonCase{"ProtocolVersionOfIdbp",
                   [] {
                       // The order is protocol, detected version, supported version. The two
                       // numbers differ so that a swap would show in the text.
                       return NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                           PROTOCOL_TYPE_IDBP, 2, 1);
                   },
                   "Non-supported version of IDBP detected. (detected=2, supported=1)"},
        ReasonCase{"ProtocolVersionOfRestLike",
                   [] {
                       // Both versions print as plain decimals even for REST-Like: 0x0200 is 512
                       // and 0x0100 is 256. The InsufficientProtocols text below uses another form
                       // for the same protocol.
                       return NonSupportedProtocolException::CreateReasonStringByProtocolVersion(
                           PROTOCOL_TYPE_REST_LIKE, 0x0200, 0x0100);
                   },
                   "Non-supported version of REST-Like Protocol detected. (detected=512, "
                   "supported=256)"},
        ReasonCase{
            "InsufficientProtocolsOfNoProtocol",
            [] {
                // The invalid type gets the fallback name "Unknown Protocol", and its version
                // prints as a bare 0, not as 0.0.
                return InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
                    PROTOCOL_TYPE_INVALID, 0);
            },
            "Insufficient protocol detected. (protocol=Unknown Protocol, required "
            "version=0)"},
        ReasonCase{
            "InsufficientProtocolsRestLikeAsMajorDotMinor",
            [] {
                // This text splits a REST-Like version into its bytes: in 0x0102 the high byte
                // gives 1 and the low byte gives 2, hence 1.2.
                return InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
                    PROTOCOL_TYPE_REST_LIKE, 0x0102);
            },
            "Insufficient protocol detected. (protocol=REST-Like Protocol, required "
            "version=1.2)"},
        ReasonCase{
            "InsufficientProtocolsTcptAsOneNumber",
            [] {
                // The same 0x0102 shows that the split depends on the protocol: for TCPT it is
                // printed whole, 1 * 256 + 2 = 258.
                return InsufficientProtocolsException::CreateReasonStringByInsufficientProtocols(
                    PROTOCOL_TYPE_TCPT, 0x0102);
            },
            "Insufficient protocol detected. (protocol=TCP-Tunnelling Protocol, required "
            "version=258)"},
        ReasonCase{"NoninterpretableField",
                   [] {
                       // The argument goes between the brackets as it stands, with its own full
                       // stop; the fixed text adds none.
                       return CorruptedDataException::CreateReasonStringByNoninterpretableField(
                           "REST-Like Command.");
                   },
                   "Non-interpretable field is detected. (REST-Like Command.)"},
        ReasonCase{"InsufficientField",
                   [] {
                       // The fixed text differs from the previous row in its first word only, so
                       // this pair would show the two builders being mixed up.
                       return CorruptedDataException::CreateReasonStringByInsufficientField(
                           "Sequence of Supported Protocol data");
                   },
                   "Insufficient field is detected. (Sequence of Supported Protocol data)"},
        ReasonCase{"FieldLengthTooShort",
                   [] {
                       // The actual length comes first and the required one second: two bytes
                       // arrived of a field that needs six.
                       return CorruptedDataException::CreateReasonStringByFieldLengthTooShort(
                           "Reserved", 2, 6);
                   },
                   "The actual length of 'Reserved' is not identical required length. (actual "
                   "legnth=2, required length=6)"},
        ReasonCase{"NonsuitableMethod",
                   [] {
                       // Enum values enter the text as numbers, not names:
                       // REST_LIKE_METHOD_INVALID prints as 2147483647, the largest signed 32-bit
                       // value, and REST_LIKE_METHOD_POST as 0. The field name is used twice, both
                       // times from the first argument.
                       return CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(
                           "Method", REST_LIKE_METHOD_INVALID, REST_LIKE_METHOD_POST);
                   },
                   "Non-suitable value of Method is specified. (Value of Method=2147483647, "
                   "suitable value=0)"},
        ReasonCase{"NonsuitableNegativeValue",
                   [] {
                       // The sign must survive: printed as an unsigned 32-bit number, -3 would
                       // read 4294967293.
                       return CorruptedDataException::CreateReasonStringByNonsuitableFieldValue(
                           "Percent", -3, 50);
                   },
                   "Non-suitable value of Percent is specified. (Value of Percent=-3, suitable "
                   "value=50)"},
        ReasonCase{"BodyLengthExceededHeaderLength",
                   [] {
                       // The body length is passed before the header's Length value, so 3 and 10
                       // must appear in that order.
                       return InconsistentDataException::
                           CreateReasonStringByBodyLengthIsExceededLengthValueInHeader("Bye", 3,
                                                                                       10);
                   },
                   "The message body length of 'Bye' command is exceeded the value of Length "
                   "field in meessage header. (message body length=3, value of Length in message "
                   "header=10)"},
        ReasonCase{"FieldLengthTooLong",
                   [] {
                       // Counterpart of FieldLengthTooShort with the same field and the same
                       // required length of 6, here with 7. This builder belongs to
                       // InconsistentDataException, the too-short one to CorruptedDataException,
                       // so the two must not be merged without care for who catches which.
                       return InconsistentDataException::CreateReasonStringByFieldLengthTooLong(
                           "Reserved", 7, 6);
                   },
                   "The actual length of 'Reserved' is exceeded the required length. (actual "
                   "legnth=7, required length=6)"},
        ReasonCase{
            "UnknownProtocolType",
            [] { return UnknownProtocolException::CreateReasonStringByUnknownProtocolType(65535); },
            "Unknown protocol type is detected. (value of protocol type =65535)"},
        ReasonCase{"UnknownTcptCommandType",
                   [] {
                       // 1285 is one above 1284, the type the truncation tests use for Notify. The
                       // number is printed in decimal, next to the long name of the protocol.
                       return UnknownCommandException::CreateReasonStringByUnknownCommandType(
                           PROTOCOL_TYPE_TCPT, 1285);
                   },
                   "Unknown command type is detected in 'TCP-Tunnelling Protocol'. (value of "
                   "command type =1285)"},
        ReasonCase{"UnknownIdbpCommandTypeLargest",
                   [] {
                       // The largest unsigned 32-bit value: on its way through a signed 32-bit
                       // type it would turn into -1.
                       return UnknownCommandException::CreateReasonStringByUnknownCommandType(
                           PROTOCOL_TYPE_IDBP, 4294967295u);
                   },
                   "Unknown command type is detected in 'IDBP'. (value of command type "
                   "=4294967295)"},
        ReasonCase{"UnknownUri",
                   [] { return UnknownUriException::CreateReasonStringByUnknownUri("/task/x"); },
                   "Unknown URI is specified in the REST-Like Protocol message.  (uri='/task/x)"},
        ReasonCase{"UnknownNotificationUri",
                   [] {
                       // Has a fixed text of its own that mentions the Notification message, so a
                       // reader of the reason can tell it from the general UnknownUri one.
                       return UnknownUriException::CreateReasonStringByUnknownNotificationUri(
                           "/task/start");
                   },
                   "Unknown URI is specified in the REST-Like Protocol Notification message.  "
                   "(uri='/task/start)"},
        ReasonCase{
            "NonsuitableUri",
            [] {
                // The command type selects the name in the text, here "CancelTask Request", and
                // the URI follows unchanged.
                return UnknownUriException::CreateReasonStringByNonsuitableUriInRestLikeCommand(
                    REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST, "/task/start");
            },
            "Non suitable URI is specified in CancelTask Request command. "
            "(uri='/task/start')"},
        ReasonCase{"TcptIdIsZero",
                   [] {
                       // Only the command type is passed: the refused id is zero by definition, so
                       // the text needs no number for it.
                       return ProhibitedTcptIdException::CreateReasonStringByTcptIdIsZero(
                           TCPT_COMMAND_TYPE_SEND_DATA);
                   },
                   "It is prohibited that the value of ID of SendData command set to zero."},
        ReasonCase{"FailToCreateTcpt",
                   [] {
                       // This builder names the protocol alone. The three builders used in the
                       // rows below name the single command, one builder for each protocol.
                       return FailToCreateCommandException::CreateReasonStringUnknownCommand(
                           PROTOCOL_TYPE_TCPT);
                   },
                   "Fail to create IDCP command for reason other than memory allocation. "
                   "(Protocol=TCP-Tunnelling Protocol)"},
        ReasonCase{"FailToCreateUnknownProtocol",
                   [] {
                       // 3 is no known protocol type (the log tests show decoding refuse it too),
                       // so the cast reaches the same fallback name that PROTOCOL_TYPE_INVALID
                       // gets.
                       return FailToCreateCommandException::CreateReasonStringUnknownCommand(
                           static_cast<ProtocolType>(3));
                   },
                   "Fail to create IDCP command for reason other than memory allocation. "
                   "(Protocol=Unknown Protocol)"},
        ReasonCase{"FailToCreateProxyHello",
                   [] {
                       // The command type is mapped to a name that is set into a fixed sentence.
                       // Each IDBP name has its own row, since a wrong mapping of one would not
                       // show in the others.
                       return FailToCreateCommandException::CreateReasonStringIdbpCommand(
                           IDBP_COMMAND_TYPE_PROXY_HELLO);
                   },
                   "Fail to create ProxyHello command for reason other than memory allocation."},
        ReasonCase{"FailToCreateDeviceHello",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringIdbpCommand(
                           IDBP_COMMAND_TYPE_DEVICE_HELLO);
                   },
                   "Fail to create DeviceHello command for reason other than memory allocation."},
        ReasonCase{"FailToCreateBye",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringIdbpCommand(
                           IDBP_COMMAND_TYPE_BYE);
                   },
                   "Fail to create Bye command for reason other than memory allocation."},
        ReasonCase{"FailToCreateUnknownIdbp",
                   [] {
                       // 1027 is 0x0403 and names no IDBP command. The fallback name "Unknown IDBP
                       // command" is followed by the same word "command" that follows the real
                       // names, which is why the expected text has it twice.
                       return FailToCreateCommandException::CreateReasonStringIdbpCommand(
                           static_cast<IdbpCommandType>(1027));
                   },
                   "Fail to create Unknown IDBP command command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateStartTaskRequest",
                   [] {
                       // REST-Like names include the kind of message, so the request here and the
                       // response in the next row must give different texts.
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST);
                   },
                   "Fail to create StartTask Request command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateStartTaskResponse",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE);
                   },
                   "Fail to create StartTask Response command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateCancelTaskResponse",
                   [] {
                       // Pins the response name only; "CancelTask Request" is pinned by the
                       // NonsuitableUri row, through another builder.
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE);
                   },
                   "Fail to create CancelTask Response command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateProgressNotification",
                   [] {
                       // A notification is a single message with no request and response pair, so
                       // one row covers each of the two notification names.
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION);
                   },
                   "Fail to create Progress Notification command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateCompleteNotification",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           REST_LIKE_COMMAND_TYPE_COMPLETE_NOTIFICATION);
                   },
                   "Fail to create Complete Notification command for reason other than memory "
                   "allocation."},
        ReasonCase{"FailToCreateUnknownRestLike",
                   [] {
                       // 6 is outside the REST-Like command types and reaches the fallback name,
                       // with "command" twice as in the IDBP fallback.
                       return FailToCreateCommandException::CreateReasonStringRestLikeCommand(
                           static_cast<RestLikeCommandType>(6));
                   },
                   "Fail to create Unknown REST-Like command command for reason other than "
                   "memory allocation."},
        ReasonCase{"FailToCreateConnect",
                   [] {
                       // The TCPT names follow the same pattern. SendData has no row in this
                       // group; its name is pinned by TcptIdIsZero.
                       return FailToCreateCommandException::CreateReasonStringTcptCommand(
                           TCPT_COMMAND_TYPE_CONNECT);
                   },
                   "Fail to create Connect command for reason other than memory allocation."},
        ReasonCase{"FailToCreateDisconnect",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringTcptCommand(
                           TCPT_COMMAND_TYPE_DISCONNECT);
                   },
                   "Fail to create Disconnect command for reason other than memory allocation."},
        ReasonCase{"FailToCreateNotify",
                   [] {
                       return FailToCreateCommandException::CreateReasonStringTcptCommand(
                           TCPT_COMMAND_TYPE_NOTIFY);
                   },
                   "Fail to create Notify command for reason other than memory allocation."},
        ReasonCase{"FailToCreateUnknownTcpt",
                   [] {
                       // 1280 is one below 1281, the type the truncation tests use for Connect, so
                       // it probes the lower edge of the range as 1285 probes the upper one.
                       return FailToCreateCommandException::CreateReasonStringTcptCommand(
                           static_cast<TcptCommandType>(1280));
                   },
                   "Fail to create Unknown TCP-Tunnelling Protocol command command for reason "
                   "other than memory allocation."}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

// Throws Exception and catches it by reference to the base, as a caller handling the whole family
// would; the reason must come back unchanged from what(). A class outside the family lands in the
// catch-all, which does nothing, so control runs on to the failure after the try block.
template <typename Exception>
void ExpectCaughtAsTheFamilyWithItsReason(const char* name) {
    try {
        throw Exception(name);
    } catch (const IdcpException& e) {
        EXPECT_STREQ(e.what(), name);
        // Skips ADD_FAILURE, which is meant for the catch-all path alone.
        return;
    } catch (...) {
    }
    ADD_FAILURE() << name << " is not caught as IDCP::IdcpException";
}

TEST(IdcpExceptions, CarryTheirReasonAndAreCaughtAsTheFamily) {
    // Each class gets a text of its own because the helper reports that text, not the type, when
    // it fails.
    ExpectCaughtAsTheFamilyWithItsReason<InconsistentDataException>("InconsistentData");
    ExpectCaughtAsTheFamilyWithItsReason<NonSupportedProtocolException>("NonSupportedProtocol");
    ExpectCaughtAsTheFamilyWithItsReason<UnknownCommandException>("UnknownCommand");
    ExpectCaughtAsTheFamilyWithItsReason<SerializeDataException>("SerializeData");
    ExpectCaughtAsTheFamilyWithItsReason<CorruptedDataException>("CorruptedData");
    ExpectCaughtAsTheFamilyWithItsReason<InsufficientProtocolsException>("InsufficientProtocols");
    ExpectCaughtAsTheFamilyWithItsReason<UnknownProtocolException>("UnknownProtocol");
    ExpectCaughtAsTheFamilyWithItsReason<UnknownUriException>("UnknownUri");
    ExpectCaughtAsTheFamilyWithItsReason<ProhibitedTcptIdException>("ProhibitedTcptId");
    ExpectCaughtAsTheFamilyWithItsReason<FailToCreateCommandException>("FailToCreateCommand");
    // The base is itself a std::runtime_error, so code that knows nothing of IDCP can still catch
    // the family.
    EXPECT_THROW(throw IdcpException("x"), std::runtime_error);
}

TEST(IdcpExceptions, ConvertToXpStringKeepsTheTextAsItIs) {
    // The percent signs matter here: in a printf-style format "% (" and "%s" would be taken as
    // conversions and ask for arguments that were never passed. The text must be copied, not
    // formatted.
    const XpStringT<char> text = ConvertToXpString("100% (uri='/a%s')");
    EXPECT_STREQ(text.GetBuffer(), "100% (uri='/a%s')");
}

} // namespace
