/*
 * Carries a progress report as a JSON body of a REST-like notification, in both directions. Save
 * gathers the fields into JSON and hands the text to the base class, which builds the rest of the
 * message; Load lets the base class check the first line and header before it touches the body.
 * The numeric setters replace out-of-range input with a fallback instead of throwing, and Load
 * goes through them, so received numbers keep the same limits as numbers set locally.
 */
#include "RestLikeNotificationCommands.h"

#include "XpNeverDestroyed.h"

#include "RestLikeJsonBody.h"

namespace {

// Serves as a template argument of XpLastingText, so it has to stay an array with static storage;
// a string literal or a local array would not compile there.
constexpr char PROGRESS_NOTIFICATION_NAME[] = "Progress Notification command";
const char PROGRESS_BODY_FIELD[] = "request-body in Progress Notification Command.";

} // namespace

RestLikeProgressNotificationCommand::RestLikeProgressNotificationCommand()
    : status_(REST_LIKE_PROGRESS_STATUS_INVALID), percent_(0), totalSize_(0), estimatedTime_(0) {}

RestLikeProgressNotificationCommand::RestLikeProgressNotificationCommand(
    const RestLikeCommonMessage& receivedPrefix)
    : RestLikeRequestOrNotificationCommand(receivedPrefix),
      status_(REST_LIKE_PROGRESS_STATUS_INVALID), percent_(0), totalSize_(0), estimatedTime_(0) {}

// Writes every field, set or not: a fresh command goes out with percent 0, total size 0 and the
// invalid status.
void RestLikeProgressNotificationCommand::Save(IArchiveSerializer& serializer) {
    KoJsonParser json;
    json.SetString(JSON_KEY_NAME, name_);
    json.SetObject<int>(JSON_KEY_STATUS, status_);
    json.SetString(JSON_KEY_STATUSTEXT, statusText_);
    json.SetObject<int>(JSON_KEY_PERCENT, percent_);
    json.SetObject<long long>(JSON_KEY_TOTALSIZE, totalSize_);
    json.SetObject<int>(JSON_KEY_ESTIMATEDTIME, estimatedTime_);
    saveWithBody(serializer, RestLikeJsonBody::Write(json, PROGRESS_BODY_FIELD));
}

const XpStringT<char>& RestLikeProgressNotificationCommand::GetCommandName() const {
    return XpLastingText<PROGRESS_NOTIFICATION_NAME>();
}

RestLikeCommandType RestLikeProgressNotificationCommand::GetRestLikeCommandType() const {
    return REST_LIKE_COMMAND_TYPE_PROGRESS_NOTIFICATION;
}

// A wrong method or URI throws in the first call, before any progress field has changed.
void RestLikeProgressNotificationCommand::Load(const RestLikeMessageParser& parser) {
    loadFirstLineAndHeader(parser);
    KoJsonParser json;
    RestLikeJsonBody::Parse(json, parser.GetBody(), PROGRESS_BODY_FIELD);
    RestLikeJsonBody::ReadText(json, JSON_KEY_NAME, name_);
    // An empty optional leaves the field as it was, so loading into a used command can keep old
    // numbers.
    if (const boost::optional<int> value = json.GetObject<int>(JSON_KEY_STATUS))
        SetStatus(*value);
    RestLikeJsonBody::ReadText(json, JSON_KEY_STATUSTEXT, statusText_);
    if (const boost::optional<int> value = json.GetObject<int>(JSON_KEY_PERCENT))
        SetPercent(*value);
    if (const boost::optional<long long> value = json.GetObject<long long>(JSON_KEY_TOTALSIZE))
        SetTotalSize(*value);
    if (const boost::optional<int> value = json.GetObject<int>(JSON_KEY_ESTIMATEDTIME))
        SetEstimatedTime(*value);
}

void RestLikeProgressNotificationCommand::SetName(const XpStringT<char>& value) {
    name_ = value;
}

// The range test relies on the valid states lying between DOWNLOADING and UPLOADING without gaps;
// a state added outside that span would be stored as invalid.
void RestLikeProgressNotificationCommand::SetStatus(int value) {
    status_ = value >= REST_LIKE_PROGRESS_STATUS_DOWNLOADING &&
                      value <= REST_LIKE_PROGRESS_STATUS_UPLOADING
                  ? static_cast<RestLikeProgressStatus>(value)
                  : REST_LIKE_PROGRESS_STATUS_INVALID;
}

void RestLikeProgressNotificationCommand::SetStatusText(const XpStringT<char>& value) {
    statusText_ = value;
}

// Both ends count as valid: 0 and 100 are kept, while -1 and 101 become the replacement value.
void RestLikeProgressNotificationCommand::SetPercent(int value) {
    percent_ = value >= 0 && value <= 100 ? value : REST_LIKE_PROGRESS_PERCENT_REPLACEMENT;
}

// Zero is a valid size; only negative values are replaced.
void RestLikeProgressNotificationCommand::SetTotalSize(long long value) {
    totalSize_ = value >= 0 ? value : REST_LIKE_PROGRESS_TOTAL_SIZE_REPLACEMENT;
}

// The "unknown" value is itself the lowest one accepted, so anything below it is raised to it.
void RestLikeProgressNotificationCommand::SetEstimatedTime(int value) {
    estimatedTime_ = value >= REST_LIKE_PROGRESS_ESTIMATED_TIME_UNKNOWN
                         ? value
                         : REST_LIKE_PROGRESS_ESTIMATED_TIME_UNKNOWN;
}

const XpStringT<char>& RestLikeProgressNotificationCommand::GetName() const {
    return name_;
}

RestLikeProgressStatus RestLikeProgressNotificationCommand::GetStatus() const {
    return status_;
}

const XpStringT<char>& RestLikeProgressNotificationCommand::GetStatusText() const {
    return statusText_;
}

int RestLikeProgressNotificationCommand::GetPercent() const {
    return percent_;
}

long long RestLikeProgressNotificationCommand::GetTotalSize() const {
    return totalSize_;
}

int RestLikeProgressNotificationCommand::GetEstimatedTime() const {
    return estimatedTime_;
}

const XpStringT<char>& RestLikeProgressNotificationCommand::contentType() const {
    return XpLastingText<CONTENT_TYPE_JSON>();
}

// Used in both directions: the base class writes this URI when saving and compares the received
// one with it when loading.
const XpStringT<char>& RestLikeProgressNotificationCommand::commandURI() const {
    return XpLastingText<NOTIFY_URI_PROGRESS>();
}
