#pragma once

// Threads of the core controller and what each of them may touch.
//
// - The owner's thread (the glue, on the host's main thread) calls the IKoCoreController
//   operations, CreateInstance and DeleteInstance. They only post to the queue;
//   CheckOtherInstance and RequestDownload then wait for the worker's answer, so they are
//   refused on the worker itself and must not be called from inside an owner callback.
// - The worker thread owns the state machine: it makes it, hands it every event one at a
//   time, and terminates and deletes it before it ends. Every state, every reaction and
//   every call into IKoCoreControllerCallback runs there, and the machine asserts it.
// - The camera request controller's thread (IMtpControllerCallback) and each tunnelled
//   connection's thread (ITCPCallback) only build events and post them, with two
//   exceptions: OnMtpMessage reads the machine's analyser, and OnTcpRecvData its command
//   factory, analyser and camera request controller. Those are all that another thread
//   may reach of the machine. The factory guards itself; the lock around the camera
//   request controller guards the pointer, not the object, which has its own queue.
// - Lifetimes: the machine stops the camera request controller and every connection
//   controller before it lets go of what their threads read, and the worker deletes the
//   machine before it clears the pointer, so those threads find either a whole machine or
//   none.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IKoCoreController.h"
#include "IKoCoreControllerCallback.h"
#include "IKoMtpControllerFactory.h"
#include "IMtpControllerCallback.h"
#include "ITCPCallback.h"
#include "KoCoreControllerEvent.h"
#include "KoMessageLoop.h"
#include "KoMessageQueueHolder.h"
#include "KoWorkThread.h"
#include "XpThread.h"

class KoCoreControllerStateMachine;

// Drives the download sequence: one worker thread takes the messages that every other
// thread posts, one at a time, and either runs them (requests) or hands them to the state
// machine (events).
class KoCoreController : public IKoCoreController,
                         public KoWorkThread,
                         public KoMessageQueueHolder,
                         public IMtpControllerCallback,
                         public ITCPCallback {
public:
    // Makes the controller with its boot request queued first and starts the worker, so
    // that the machine sees the boot request before anything its owner posts.
    static KoCoreController* Create(IKoCoreControllerCallback* callback,
                                    IKoMtpControllerFactory& mtpFactory);

    // Not started; the factory must outlive the controller.
    KoCoreController(IKoCoreControllerCallback* callback, IKoMtpControllerFactory& mtpFactory);
    // Joins the worker before anything of the controller goes.
    ~KoCoreController() override;

    // On the worker itself (a report or host request calling back) it fails at once with
    // kXpErrThreadJoinSelf: the worker could never answer it.
    XpError CheckOtherInstance(bool* otherInstance) override;
    XpError RequestCancel() override;
    XpError RequestDownload(const std::string& url) override;
    XpError RequestRetryForDeviceBusy() override;
    XpError ConfirmedDeviceConnection() override;
    XpError ConfirmedExclusiveApplications() override;
    XpError GetEnvironmentInformation(CoreEnvironmentInformation& info) override;

    XpError OnMtpMessage(XpSharedPtr<std::vector<unsigned char>> message) override;
    XpError OnMtpResult(int requestType, int result, const std::vector<boost::any>& args) override;
    XpError OnMtpError(int code) override;

    XpError OnTcpResultConnect(unsigned int id, int result) override;
    XpError OnTcpResultDisconnect(unsigned int id, int result) override;
    XpError OnTcpResultSendData(unsigned int id, int result) override;
    XpError OnTcpRecvData(unsigned int id, XpSharedPtr<std::vector<unsigned char>> data) override;
    XpError OnTcpError(unsigned int id, int code) override;

    // Any thread. The message event is set exactly while messages wait.
    void PostMessage(const XpSharedPtr<KoMessage>& message) override;
    XpSharedPtr<KoMessage> PopMessage() override;

    // Worker thread: answers the check for another instance, making sure the machine has
    // a started camera request controller.
    XpError HandleCheckOtherInstance(bool* otherInstance);

    // What the state machine uses of its controller.
    IKoCoreControllerCallback* GetCallback() const;
    IMtpControllerCallback& GetMtpControllerCallback();
    ITCPCallback& GetTcpCallback();
    IKoMtpControllerFactory& GetMtpControllerFactory();
    // No lock between instances exists on this platform: always had.
    bool TryLockGlobalMutex();
    void UnlockGlobalMutex();

protected:
    XpError threadMain() override;
    void uninitialize() override;

private:
    template <class Event>
    void postEvent(const KoCoreControllerEvent::ArgumentMapPtr& arguments);
    void handleMessage(const XpSharedPtr<KoMessage>& message);
    void startMachine();
    void restartMachine();
    void endMachine();
    bool onWorkerThread() const;

    std::unique_ptr<KoCoreControllerStateMachine> stateMachine_;
    IKoCoreControllerCallback* callback_;
    KoMessageEvent messageEvent_;
    IKoMtpControllerFactory& mtpFactory_;
    // Set while the worker runs; the blocking operations refuse that thread.
    std::atomic<std::thread::id> workerThread_;
};
