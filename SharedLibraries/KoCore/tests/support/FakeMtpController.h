#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeIdcpCamera.h"
#include "IKoMtpController.h"
#include "IKoMtpControllerFactory.h"
#include "IMtpControllerCallback.h"

// What the camera side answers. One script serves every controller a factory makes, so a
// test writes it before the sequence makes its controller.
class FakeCameraScript {
public:
    struct Reply {
        int result;
        std::vector<boost::any> args;
        bool silent;
    };

    // The next request of the type is answered so; scripted answers are used in order, and
    // once they are used up a request succeeds (a count finds one camera).
    void Answer(int type, int result, const std::vector<boost::any>& args = {});
    // A count over every mode that finds this many cameras.
    void AnswerCount(unsigned int count);
    // The next request of the type runs but is never answered.
    void Hold(int type);

    // The next answer for a request of the type, the default being success with these
    // arguments.
    Reply Next(int type, const std::vector<boost::any>& defaultArgs);

    FakeIdcpCamera& Camera();

private:
    std::mutex mutex_;
    std::map<int, std::deque<Reply>> replies_;
    FakeIdcpCamera camera_;
};

// A camera request controller without a camera: it records the requests and carries them
// out on a thread of its own, answering the asynchronous ones through the callback as the
// script says. What it sends to the camera reaches the script's IDCP camera, whose answers
// come back through OnMtpMessage as polling would deliver them; a message the callback
// refuses is reported through OnMtpError, as a failed poll is.
class FakeMtpController : public IKoMtpController {
public:
    struct Request {
        int type;
        std::vector<unsigned char> message;
    };

    FakeMtpController(IMtpControllerCallback& callback, bool startSucceeds,
                      FakeCameraScript& script, std::atomic<std::size_t>& activity);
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
    // Asynchronous sends from now on throw on the caller's thread.
    void ThrowOnSends();
    // The camera sends a message of its own, on the controller's thread.
    void Deliver(const std::vector<unsigned char>& message);

    // The requests carried out so far, in order.
    std::vector<Request> Requests() const;
    // The same as names: "count", "check", "switch", "open", "close", or the name of the
    // message sent ("Bye", "ProxyHello", "StartTask").
    std::vector<std::string> Trace() const;
    bool Running() const;
    // False when the controller still had work after a few seconds.
    bool WaitUntilIdle() const;
    // False when fewer than count requests of that name had run after a few seconds.
    bool WaitUntilSent(const std::string& name, std::size_t count = 1) const;

private:
    struct Queued {
        Request request;
        bool synchronous;
        std::vector<boost::any> defaultArgs;
        bool delivery;
    };

    XpError post(int type, const std::vector<unsigned char>& message, bool synchronous,
                 const std::vector<boost::any>& defaultArgs = {});
    void enqueue(const Queued& queued);
    void run();
    void answer(const Queued& queued);
    void deliver(const std::vector<unsigned char>& message);

    IMtpControllerCallback& callback_;
    const bool startSucceeds_;
    FakeCameraScript& script_;
    std::atomic<std::size_t>& activity_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::vector<Request> done_;
    bool running_ = false;
    bool stopping_ = false;
    bool busy_ = false;
    bool throwOnSends_ = false;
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
    FakeCameraScript& Script();

    // Grows with every request posted and every message delivered, on any controller.
    std::size_t Activity() const;
    // False when a controller still had work after a few seconds.
    bool WaitUntilIdle() const;

private:
    mutable std::mutex mutex_;
    bool failStarts_ = false;
    std::vector<XpSharedPtr<FakeMtpController>> created_;
    FakeCameraScript script_;
    std::atomic<std::size_t> activity_{0};
};
