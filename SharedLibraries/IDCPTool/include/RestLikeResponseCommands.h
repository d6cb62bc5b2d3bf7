#pragma once

#include "RestLikeCommand.h"
#include "RestLikeValueSets.h"

// The camera's answer to a request: a status line with the version, a status code and
// a reason phrase, and a JSON body with the result code and a message.
class RestLikeResponseCommand : public RestLikeCommand {
public:
    using RestLikeCommand::Load;

    void Save(IArchiveSerializer& serializer) override;
    void Load(const RestLikeMessageParser& parser) override;
    // Applies the concrete response's set of result codes.
    virtual void SetResultCode(int resultCode) = 0;
    virtual int GetResultCodeRaw() const;
    int GetResultCode() const;

    void SetReasonPhrase(const XpStringT<char>& reasonPhrase);
    // 200 to 299, 400 to 499 and 500 to 599 are kept; anything else becomes 0.
    void SetStatusCodeRaw(int statusCode);
    void SetMessage(const XpStringT<char>& message);
    const XpStringT<char>& GetReasonPhrase() const;
    int GetStatusCodeRaw() const;
    const XpStringT<char>& GetMessage() const;
    RestLikeStatusCodeType GetStatusCodeType() const;

protected:
    RestLikeResponseCommand();
    explicit RestLikeResponseCommand(const RestLikeCommonMessage& receivedPrefix);

    const XpStringT<char>& contentType() const override;
    // A code outside the set becomes the invalid code.
    void storeResultCode(int resultCode, bool inSet);

private:
    XpStringT<char> reasonPhrase_;
    int statusCode_;
    XpStringT<char> message_;
    int resultCode_;
};

// Result 0: the task started; 10: send the request again.
class RestLikeStartTaskResponseCommand : public RestLikeResponseCommand {
public:
    RestLikeStartTaskResponseCommand();
    explicit RestLikeStartTaskResponseCommand(const RestLikeCommonMessage& receivedPrefix);

    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    // 0, 10, 100 and 300 are kept; anything else becomes the invalid code.
    void SetResultCode(int resultCode) override;
};

// Result 0: the task was cancelled; 10: send the request again.
class RestLikeCancelTaskResponseCommand : public RestLikeResponseCommand {
public:
    RestLikeCancelTaskResponseCommand();
    explicit RestLikeCancelTaskResponseCommand(const RestLikeCommonMessage& receivedPrefix);

    const XpStringT<char>& GetCommandName() const override;
    RestLikeCommandType GetRestLikeCommandType() const override;
    // 0, 10 and 100 are kept; anything else becomes the invalid code.
    void SetResultCode(int resultCode) override;
};
