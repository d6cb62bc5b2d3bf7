/*
 * Defines the responses to starting and to cancelling a task, which differ in name, type and the
 * result codes they accept. Reading and writing are inherited from RestLikeResponseCommand, whose
 * Load calls the SetResultCode defined here.
 */
#include "RestLikeResponseCommands.h"

#include "XpNeverDestroyed.h"

namespace {

// Must remain a static array, because XpLastingText takes it as a template argument.
constexpr char START_TASK_RESPONSE_NAME[] = "StartTask Response command";
constexpr char CANCEL_TASK_RESPONSE_NAME[] = "CancelTask Response command";

// The codes both responses know: done, send the request again, and 100.
bool isCommonResultCode(int code) {
    return code == REST_LIKE_RESULT_CODE_ACCEPTED || code == REST_LIKE_RESULT_CODE_SEND_AGAIN ||
           code == 100;
}

} // namespace

RestLikeStartTaskResponseCommand::RestLikeStartTaskResponseCommand() = default;

RestLikeStartTaskResponseCommand::RestLikeStartTaskResponseCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeResponseCommand(receivedPrefix) {}

const XpStringT<char>& RestLikeStartTaskResponseCommand::GetCommandName() const {
    return XpLastingText<START_TASK_RESPONSE_NAME>();
}

RestLikeCommandType RestLikeStartTaskResponseCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE;
}

// Accepts 300 besides the common codes. Any other code is stored as invalid without an exception,
// so callers have to look at the stored result.
void RestLikeStartTaskResponseCommand::SetResultCode(int value) {
    storeResultCode(value, isCommonResultCode(value) || value == 300);
}

RestLikeCancelTaskResponseCommand::RestLikeCancelTaskResponseCommand() = default;

RestLikeCancelTaskResponseCommand::RestLikeCancelTaskResponseCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeResponseCommand(receivedPrefix) {}

const XpStringT<char>& RestLikeCancelTaskResponseCommand::GetCommandName() const {
    return XpLastingText<CANCEL_TASK_RESPONSE_NAME>();
}

RestLikeCommandType RestLikeCancelTaskResponseCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_CANCEL_TASK_RESPONSE;
}

// Knows the common codes only: 100 is kept, but 300, valid for a start response, is stored as
// invalid here.
void RestLikeCancelTaskResponseCommand::SetResultCode(int value) {
    storeResultCode(value, isCommonResultCode(value));
}
