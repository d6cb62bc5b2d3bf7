#pragma once

#include "KoMessage.h"
#include "XpError.h"
#include "XpThread.h"

class KoCoreController;

// A message that the worker runs itself instead of handing it to the state machine.
class KoCoreControllerRequest : public KoMessage {
public:
    static constexpr int REQUEST_MESSAGE_ID = 2;

    explicit KoCoreControllerRequest(const XpSharedPtr<ArgMap>& arguments);

    virtual XpError Execute(KoCoreController* controller) = 0;
};

// Asks the worker whether another instance holds the camera. Shared by the caller and the
// queue, so either may let go first.
class KoCoreControllerRequestCheckOtherInstance : public KoCoreControllerRequest {
public:
    KoCoreControllerRequestCheckOtherInstance();

    // Worker thread: answers and sets the done event, whatever happens.
    XpError Execute(KoCoreController* controller) override;
    // Caller's thread: waits, without limit, for the answer or the stop event. The bool is
    // written only with an answer; a stop gives kXpErrStopped.
    XpError WaitForDone(bool& otherInstance, XpManualEvent* stopEvent);

private:
    bool result_;
    XpError error_;
    XpManualEvent done_;
};
