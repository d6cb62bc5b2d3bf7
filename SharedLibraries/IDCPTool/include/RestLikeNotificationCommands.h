#pragma once

#include "RestLikeRequestOrNotificationCommand.h"
#include "RestLikeValueSets.h"

// The camera reports how far the running task has come. Figures outside their ranges are
// kept as their replacements.
class RestLikeProgressNotificationCommand : public RestLikeRequestOrNotificationCommand {
public:
    using RestLikeRequestOrNotificationCommand::Load;

    RestLikeProgressNotificationCommand();
    explicit RestLikeProgressNotificationCommand(const RestLikeCommonMessage& receivedPrefix);

    void Save(IArchiveSerializer& serializer) override;
    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    void Load(const RestLikeMessageParser& parser) override;

    void SetName(const XpStringT<char>& name);
    // 0 to 2; anything else becomes the invalid status.
    void SetStatus(int status);
    void SetStatusText(const XpStringT<char>& statusText);
    // 0 to 100; anything else becomes 0.
    void SetPercent(int percent);
    // Negative becomes 0.
    void SetTotalSize(long long totalSize);
    // -1 (not known) and above; anything lower becomes -1.
    void SetEstimatedTime(int estimatedTime);

    const XpStringT<char>& GetName() const;
    RestLikeProgressStatus GetStatus() const;
    const XpStringT<char>& GetStatusText() const;
    int GetPercent() const;
    long long GetTotalSize() const;
    int GetEstimatedTime() const;

protected:
    const XpStringT<char>& contentType() const override;
    const XpStringT<char>& commandURI() const override;

private:
    XpStringT<char> name_;
    RestLikeProgressStatus status_;
    XpStringT<char> statusText_;
    int percent_;
    long long totalSize_;
    int estimatedTime_;
};

// The camera reports the end of the task with its result code.
class RestLikeCompleteNotificationCommand : public RestLikeRequestOrNotificationCommand {
public:
    using RestLikeRequestOrNotificationCommand::Load;

    RestLikeCompleteNotificationCommand();
    explicit RestLikeCompleteNotificationCommand(const RestLikeCommonMessage& receivedPrefix);

    void Save(IArchiveSerializer& serializer) override;
    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    void Load(const RestLikeMessageParser& parser) override;

    // A code outside the camera's set becomes the invalid code.
    void SetResultCode(int resultCode);
    void SetDescription(const XpStringT<char>& description);
    void SetAuxData(const XpStringT<char>& auxData);
    void SetMessage(const XpStringT<char>& message);

    RestLikeCompleteNotificationResultCode GetResultCode() const;
    const XpStringT<char>& GetDescription() const;
    const XpStringT<char>& GetAuxData() const;
    const XpStringT<char>& GetMessage() const;

protected:
    const XpStringT<char>& contentType() const override;
    const XpStringT<char>& commandURI() const override;

private:
    RestLikeCompleteNotificationResultCode resultCode_;
    XpStringT<char> description_;
    XpStringT<char> auxData_;
    XpStringT<char> message_;
};
