/*
 * Turns a decoded command into a line of name=value text and aborts the process when a value
 * breaks a rule of its protocol. DescribeCheckedValues() picks the protocol by the command's
 * dynamic type, and the function for that protocol picks the command class in the same way. They
 * all write into one Description, which knows the input size and refuses fields with more bytes
 * than that. Callers compare the texts of two decodes, so only values written to the text take
 * part in that comparison.
 */
#include "IdcpDecodedValues.h"

#include "IdbpByeCommand.h"
#include "IdbpHelloCommands.h"
#include "RestLikeNotificationCommands.h"
#include "RestLikeRequestCommands.h"
#include "RestLikeResponseCommands.h"
#include "RestLikeVersion.h"
#include "TcptCommands.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Gives null for a command of another class, so one call serves as both test and cast. The pointer
// is valid only as long as the command.
template <typename Command>
const Command* As(const IIdcpCommand& command) {
    return dynamic_cast<const Command*>(&command);
}

// Collects the text. Each method returns the object itself so that calls can be chained, and each
// written field ends with a space.
class Description {
public:
    explicit Description(std::size_t inputSize) : inputSize(inputSize) {}

    template <typename Value>
    Description& Field(const char* name, const Value& value) {
        text << name << '=' << value << ' ';
        return *this;
    }

    Description& Bytes(const char* name, const std::vector<unsigned char>& bytes) {
        Require(bytes.size() <= inputSize, std::string(name) + " is longer than the input");
        text << name << '=';
        // The cast makes a byte print as a number and not as a character; bytes 10 and 255 come
        // out as "a,ff,".
        for (const unsigned char byte : bytes)
            text << std::hex << static_cast<int>(byte) << ',';
        // The hex setting stays with the stream, so without this a later field of 16 would be
        // written as 10.
        text << std::dec << ' ';
        return *this;
    }

    Description& Text(const char* name, const XpStringT<char>& value) {
        // A negative length would become a huge number in this cast and fail the check as well.
        Require(static_cast<std::size_t>(value.Length()) <= inputSize,
                std::string(name) + " is longer than the input");
        text << name << "='" << value.GetBuffer() << "' ";
        return *this;
    }

    // A byte count that a field holds.
    Description& Length(const char* name, std::size_t length) {
        // The length is checked but not written, so it plays no part when two texts are compared.
        Require(length <= inputSize, std::string(name) + " is longer than the input");
        return *this;
    }

    std::string Result() const { return text.str(); }

private:
    std::size_t inputSize;
    std::ostringstream text;
};

bool InRange(long long value, long long low, long long high) {
    return value >= low && value <= high;
}

// The largest signed 32-bit value is the marker that a decoded field holds in place of a number
// outside its set.
bool IsInvalid(long long value) {
    return value == 0x7FFFFFFF;
}

void DescribeIdbp(const IdbpCommand& command, Description& description) {
    Require(command.GetIdbpVersion() == 1, "IDBP version is not 1");
    description.Field("type", command.GetIdbpCommandType());
    if (const IdbpByeCommand* bye = As<IdbpByeCommand>(command)) {
        const std::uint32_t code = bye->GetCode();
        const std::uint32_t reason = bye->GetByeReason();
        // 32767 belongs to this field's own set and is not the marker of IsInvalid(), which would
        // be refused here.
        Require(code <= 1 || code == 32767, "Bye code outside its set");
        Require(reason == 0 || InRange(reason, 256, 259) || IsInvalid(reason),
                "Bye reason outside its set");
        description.Field("code", code).Field("reason", reason).Bytes("data", bye->GetData());
    } else {
        // Whatever is not a Bye must be a Hello; there is no third IDBP class.
        Require(As<IdbpHelloCommand>(command) != nullptr, "IDBP command of no known class");
        // Takes 20 bytes off the command length and counts entries of 6 bytes in the rest. A
        // length of 32 gives (32 - 20) / 6 = 2, the fewest allowed; a remainder is dropped, so 37
        // gives 2 as well.
        const std::uint32_t entries = (command.GetCommandLength() - 20) / 6;
        Require(entries >= 2, "Hello with fewer than two protocols");
        description.Length("entry bytes", entries * 6).Field("entries", entries);
    }
}

void DescribeTcpt(const TcptCommand& command, Description& description) {
    Require(command.GetTcptVersion() == 1, "TCPT version is not 1");
    description.Field("type", command.GetTcptCommandType());
    if (const TcptConnectCommand* connect = As<TcptConnectCommand>(command)) {
        Require(connect->GetId() != 0, "Connect to connection 0");
        // The announced length is checked apart from the text, because Text() measures only the
        // string that was kept.
        description.Length("host name", connect->GetLength())
            .Field("id", connect->GetId())
            .Field("port", connect->GetPort())
            .Text("host", connect->GetHostName());
    } else if (const TcptDisconnectCommand* disconnect = As<TcptDisconnectCommand>(command)) {
        Require(disconnect->GetId() != 0, "Disconnect of connection 0");
        description.Field("id", disconnect->GetId());
    } else if (const TcptSendDataCommand* sendData = As<TcptSendDataCommand>(command)) {
        Require(sendData->GetId() != 0, "SendData to connection 0");
        // The data may fall short of the announced length, such as 3 bytes of 10, but may not
        // exceed it. Notify below needs the two to be equal.
        Require(sendData->GetData().size() <= sendData->GetLength(),
                "SendData holds more than it announced");
        description.Field("id", sendData->GetId())
            .Field("length", sendData->GetLength())
            .Bytes("data", sendData->GetData());
    } else {
        const TcptNotifyCommand* notify = As<TcptNotifyCommand>(command);
        Require(notify != nullptr, "TCPT command of no known class");
        const std::uint32_t reason = notify->GetReason();
        Require(reason <= 1 || IsInvalid(reason), "Notify reason outside its set");
        // A status other than 0 needs reason 1, but reason 1 may also come with status 0.
        Require(notify->GetStatus() == 0 || reason == 1, "error status without reason 1");
        Require(notify->GetData().size() == notify->GetLength(), "Notify data and length differ");
        description.Field("id", notify->GetId())
            .Field("status", notify->GetStatus())
            .Field("reason", reason)
            .Bytes("data", notify->GetData());
    }
}

// Covers the StartTask and CancelTask requests and the Progress and Complete notifications, which
// share this base class. Anything else that reaches the last branch aborts.
void DescribeRestLikeRequestOrNotification(const RestLikeRequestOrNotificationCommand& command,
                                           Description& description) {
    Require(command.getMethod() == REST_LIKE_METHOD_POST, "request without POST");
    if (const auto* start = As<RestLikeStartTaskRequestCommand>(command)) {
        Require(!start->GetXPD2FormatText().empty(), "StartTask without a description");
        description.Bytes("description", start->GetXPD2FormatText());
    } else if (const auto* cancel = As<RestLikeCancelTaskRequestCommand>(command)) {
        description.Text("message", cancel->GetMessage());
    } else if (const auto* progress = As<RestLikeProgressNotificationCommand>(command)) {
        const int status = progress->GetStatus();
        // The status may be the marker, but the percent may not: it has to lie within 0 to 100 in
        // every case.
        Require(InRange(status, 0, 2) || IsInvalid(status), "progress status outside its set");
        Require(InRange(progress->GetPercent(), 0, 100), "percent outside 0 to 100");
        Require(progress->GetTotalSize() >= 0, "negative total size");
        Require(progress->GetEstimatedTime() >= -1, "estimated time below -1");
        description.Text("name", progress->GetName())
            .Field("status", status)
            .Text("statusText", progress->GetStatusText())
            .Field("percent", progress->GetPercent())
            .Field("totalSize", progress->GetTotalSize())
            .Field("estimatedTime", progress->GetEstimatedTime());
    } else {
        const auto* complete = As<RestLikeCompleteNotificationCommand>(command);
        Require(complete != nullptr, "REST-like command of no known class");
        const int code = complete->GetResultCode();
        // The set has gaps. A code of 204 passes, but 205 must already have been replaced by the
        // marker, so an unknown number cannot slip through as a known one.
        Require(code == 0 || code == 100 || InRange(code, 200, 204) || code == 400 ||
                    InRange(code, 500, 506) || code == 800 || IsInvalid(code),
                "Complete result code outside its set");
        description.Field("resultCode", code)
            .Text("description", complete->GetDescription())
            .Text("auxData", complete->GetAuxData())
            .Text("message", complete->GetMessage());
    }
}

void DescribeRestLikeResponse(const RestLikeResponseCommand& response, Description& description) {
    const int status = response.GetStatusCodeRaw();
    // Codes in the 100s and 300s are refused, and so is anything from 600 up; 0 is the one value
    // allowed outside the two ranges.
    Require(status == 0 || InRange(status, 200, 299) || InRange(status, 400, 599),
            "status code outside its set");
    // The two must agree both ways: status 0 needs the marker as its class, and a status such as
    // 404 must not have it.
    Require(IsInvalid(response.GetStatusCodeType()) == (status == 0),
            "status code class does not match the code");
    const int code = response.GetResultCodeRaw();
    // 300 is accepted only in the response to a StartTask; in any other response it aborts.
    const bool known = code == 0 || code == 10 || code == 100 || IsInvalid(code) ||
                       (code == 300 && As<RestLikeStartTaskResponseCommand>(response) != nullptr);
    Require(known, "response result code outside its set");
    Require(response.GetRequestID() != 0, "response without a request identifier");
    description.Field("status", status)
        .Text("reason", response.GetReasonPhrase())
        .Field("resultCode", code)
        .Text("message", response.GetMessage());
}

void DescribeRestLike(const RestLikeCommand& command, Description& description) {
    // Only the major part has to be 1. The full version goes into the text, so two decodes with
    // different minor versions still differ.
    Require(RestLikeVersion::GetMajorVersion(command.GetVersion()) == 1, "version is not 1.x");
    Require(command.getHeader().size() <= 1, "more than one header line kept");
    description.Field("type", command.GetRestLikeCommandType())
        .Field("requestID", command.GetRequestID())
        .Field("version", command.GetVersion())
        .Field("length", command.GetCommandLength());
    // Responses are dealt with first and leave here, so the identifier rule below sees only
    // requests and notifications.
    if (const auto* response = As<RestLikeResponseCommand>(command)) {
        DescribeRestLikeResponse(*response, description);
        return;
    }
    const auto* request = As<RestLikeRequestOrNotificationCommand>(command);
    Require(request != nullptr, "REST-like command of no known class");
    // Types from 4 up count as notifications and must have request identifier 0; lower types must
    // have another one. Type 4 with identifier 7 aborts, and so does type 1 with identifier 0.
    const bool notification = command.GetRestLikeCommandType() >= 4;
    Require((command.GetRequestID() == 0) == notification,
            "request identifier does not fit the command");
    DescribeRestLikeRequestOrNotification(*request, description);
}

} // namespace

// Ends the process instead of throwing, so a catch clause in a caller cannot swallow a failed
// check.
void Require(bool condition, const std::string& message) {
    if (!condition) {
        std::fprintf(stderr, "IDCP decoder check failed: %s\n", message.c_str());
        std::abort();
    }
}

std::string DescribeCheckedValues(const IIdcpCommand& command, std::size_t inputSize) {
    Description description(inputSize);
    description.Field("protocol", command.GetProtocolType());
    if (const IdbpCommand* idbp = As<IdbpCommand>(command))
        DescribeIdbp(*idbp, description);
    else if (const TcptCommand* tcpt = As<TcptCommand>(command))
        DescribeTcpt(*tcpt, description);
    else if (const RestLikeCommand* restLike = As<RestLikeCommand>(command))
        DescribeRestLike(*restLike, description);
    else
        Require(false, "command of no known protocol");
    return description.Result();
}
