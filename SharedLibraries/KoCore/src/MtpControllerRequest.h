#pragma once

#include <vector>

#include <boost/any.hpp>

#include "KoMessage.h"
#include "KoVidPid.h"
#include "XpError.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

class KoMtpController;

// One camera request: its type is the message id, its work runs on the controller's worker.
// Shared by the queue, the worker and a synchronous caller.
class MtpControllerRequest : public KoMessage {
public:
    ~MtpControllerRequest() override;

    // Worker thread: does the work and hands the outcome on; returns the result code.
    virtual XpError Execute() = 0;
    // The request will never run: a caller waiting for it gets the code.
    virtual void Abandon(XpError code);

protected:
    MtpControllerRequest(int type, KoMtpController* owner);

    // The asynchronous form: without an owner or a callback nothing is done and 0x8000 comes
    // back; otherwise the result and the arguments that work gives go to OnMtpResult.
    template <class Work>
    XpError ReportToCallback(Work&& work);

    KoMtpController* const owner_;
};

// A request that may instead be waited for: its result goes to the waiting caller, not to
// the callback.
class MtpCtrlReqWaitable : public MtpControllerRequest {
public:
    // Caller's thread: waits without limit until the request has run or been abandoned.
    XpError Wait();
    void Abandon(XpError code) override;
    bool IsSynchronous() const { return synchronous_; }

protected:
    MtpCtrlReqWaitable(int type, KoMtpController* owner, bool synchronous);

    // Runs work (which gives a result code) and hands its result on.
    template <class Work>
    XpError RunAndReport(Work&& work);

private:
    void complete(XpError result);

    const bool synchronous_;
    XpError result_;
    XpManualEvent done_;
};

class MtpCtrlReqCountDevice : public MtpControllerRequest {
public:
    MtpCtrlReqCountDevice(KoMtpController* owner, KoUsbMode mask);
    XpError Execute() override;

private:
    const KoUsbMode mask_;
};

class MtpCtrlReqExecSwitch : public MtpControllerRequest {
public:
    explicit MtpCtrlReqExecSwitch(KoMtpController* owner);
    XpError Execute() override;
};

class MtpCtrlReqCheckExclusiveApplications : public MtpControllerRequest {
public:
    explicit MtpCtrlReqCheckExclusiveApplications(KoMtpController* owner);
    XpError Execute() override;
};

// Opening and closing are one request; its type tells them apart.
class MtpCtrlReqOpenDevice : public MtpCtrlReqWaitable {
public:
    MtpCtrlReqOpenDevice(KoMtpController* owner, bool open, bool synchronous);
    XpError Execute() override;

private:
    XpError open();
    XpError close();

    const bool open_;
};

class MtpCtrlReqSendMessage : public MtpCtrlReqWaitable {
public:
    MtpCtrlReqSendMessage(KoMtpController* owner,
                          const XpSharedPtr<std::vector<unsigned char>>& message, bool synchronous);
    XpError Execute() override;

private:
    const XpSharedPtr<std::vector<unsigned char>> message_;
};
