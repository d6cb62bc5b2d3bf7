#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "IKoMtpController.h"
#include "IKoMtpControllerFactory.h"
#include "IMtpControllerCallback.h"

// A camera request controller without a camera: it records the requests and carries them
// out on a thread of its own, answering the asynchronous ones through the callback with
// success (a count finds one camera), as the real one does.
class FakeMtpController : public IKoMtpController {
public:
    struct Request {
        int type;
        std::vector<unsigned char> message;
    };

    FakeMtpController(IMtpControllerCallback& callback, bool startSucceeds);
    ~FakeMtpController() override;

    bool Start() override;
    XpError RequestStopAndWaitUntilDone() override;

    XpError SetVidPid(const KoVidPidInfoList& list) override;
    XpError CountDevice(KoUsbMode mask) override;
    XpError ExecSwitch() override;
    XpError CheckExclusiveApplications() override;
    XpError OpenDevice() override;
    XpError CloseDevice() override;
    XpError SendMessage(XpSharedPtr<std::vector<unsigned char>> message) override;

    XpError OpenDevice_sync() override;
    XpError CloseDevice_sync() override;
    XpError SendMessage_sync(XpSharedPtr<std::vector<unsigned char>> message) override;

    // Synchronous sends from now on fail with the code.
    void FailSynchronousSendsWith(XpError code);

    // The requests carried out so far, in order.
    std::vector<Request> Requests() const;
    bool Running() const;

private:
    struct Queued {
        Request request;
        bool synchronous;
        std::vector<boost::any> answer;
    };

    XpError post(int type, const std::vector<unsigned char>& message, bool synchronous,
                 const std::vector<boost::any>& answer = {});
    void run();

    IMtpControllerCallback& callback_;
    const bool startSucceeds_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::vector<Request> done_;
    bool running_ = false;
    bool stopping_ = false;
    XpError synchronousSendResult_ = kXpErrSuccess;
    std::thread thread_;
};

// Makes fake camera request controllers and keeps them for the test to look at.
class FakeMtpControllerFactory : public IKoMtpControllerFactory {
public:
    // Controllers made from now on fail to start.
    void FailStarts();

    XpSharedPtr<IKoMtpController> CreateMtpController(IMtpControllerCallback& callback) override;
    XpError CheckCapabilities(std::list<RequiredComponent>& missing) override;

    std::vector<XpSharedPtr<FakeMtpController>> Created() const;

private:
    mutable std::mutex mutex_;
    bool failStarts_ = false;
    std::vector<XpSharedPtr<FakeMtpController>> created_;
};
