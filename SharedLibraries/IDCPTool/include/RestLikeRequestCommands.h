#pragma once

#include "RestLikeRequestOrNotificationCommand.h"

#include <vector>

// The host asks the camera to run a task; the body is the task description (XPD2 text).
class RestLikeStartTaskRequestCommand : public RestLikeRequestOrNotificationCommand {
public:
    using RestLikeRequestOrNotificationCommand::Load;

    RestLikeStartTaskRequestCommand();
    explicit RestLikeStartTaskRequestCommand(const RestLikeCommonMessage& receivedPrefix);

    void Save(IArchiveSerializer& serializer) override;
    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    void Load(const RestLikeMessageParser& parser) override;

    // The description travels as text, so it must be non-empty UTF-8 that the text keeps
    // whole; anything else is refused with IDCP::CorruptedDataException.
    void SetXPD2FormatText(const std::vector<unsigned char>& text);
    const std::vector<unsigned char>& GetXPD2FormatText() const;

protected:
    const XpStringT<char>& contentType() const override;
    const XpStringT<char>& commandURI() const override;

private:
    std::vector<unsigned char> xpd2FormatText_;
};

// The host asks the camera to cancel the running task; an empty message gives an empty
// body.
class RestLikeCancelTaskRequestCommand : public RestLikeRequestOrNotificationCommand {
public:
    using RestLikeRequestOrNotificationCommand::Load;

    RestLikeCancelTaskRequestCommand();
    explicit RestLikeCancelTaskRequestCommand(const RestLikeCommonMessage& receivedPrefix);

    void Save(IArchiveSerializer& serializer) override;
    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    void Load(const RestLikeMessageParser& parser) override;

    void SetMessage(const XpStringT<char>& message);
    const XpStringT<char>& GetMessage() const;

protected:
    const XpStringT<char>& contentType() const override;
    const XpStringT<char>& commandURI() const override;

private:
    XpStringT<char> message_;
};
