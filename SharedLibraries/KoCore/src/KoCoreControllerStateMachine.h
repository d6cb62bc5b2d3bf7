#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/statechart/result.hpp>
#include <boost/statechart/state_machine.hpp>

#include "IKoCoreControllerCallback.h"
#include "IKoMtpController.h"
#include "ITCPCallback.h"
#include "IdcpAnalyzer.h"
#include "IdcpCommandCreator.h"
#include "KoCoreControllerEvent.h"
#include "KoVidPid.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

class KoCoreController;
class XpMutex;

namespace KoCoreControllerState {
struct Booting;
}

// The download sequence. It lives on the thread that made it (the controller's worker),
// which hands it one event at a time; its states chain their steps through the machine's
// own queue. Besides the states it holds what a sequence needs: the IDCP factory and
// analyser, the camera request controller of the running sequence, the device connection
// lock and the task. Only GetIdcpAnalyzer, GetCommandCreator, GetMtpController and
// SendNetworkData may be called on other threads; everything else asserts its thread.
class KoCoreControllerStateMachine
    : public boost::statechart::state_machine<KoCoreControllerStateMachine,
                                              KoCoreControllerState::Booting> {
public:
    using CoreStatus = IKoCoreControllerCallback::CoreStatus;
    using CoreError = IKoCoreControllerCallback::CoreError;
    using Bytes = std::vector<unsigned char>;

    explicit KoCoreControllerStateMachine(KoCoreController& controller);
    // Terminates the machine first, so that no exit action meets fields already gone.
    virtual ~KoCoreControllerStateMachine();

    // Reports and requests to the controller's owner; dropped (or failing) while the
    // controller has no callback.
    virtual void OnCoreNotifyStatus(CoreStatus status);
    virtual void OnCoreNotifyError(CoreError error, int deviceResultCode);
    virtual void
    OnCoreNotifyDownloadProgress(const IKoCoreControllerCallback::CoreDLProgress& progress);
    virtual void ResolveHttpProxy(const std::string& host, unsigned int port,
                                  std::string& proxyHost, unsigned int& proxyPort);
    virtual bool GetHttpData(const std::string& url, XpSharedPtr<Bytes>& data);

    // The device connection lock between processes: only tried, its outcome only logged.
    bool tryToGetDeviceConnectionMutex();
    void releaseDeviceConnectionMutex();

    // Makes sure a started camera request controller exists; false only when another
    // instance holds the camera.
    bool tryToGetDeviceAccessLock();
    // Closes the camera behind every request already queued and ends the controller.
    void releaseDeviceAccessLock();

    // The one way a state fails: posts the error for ErrorHandling and returns the
    // transition of the failing state there. Defined with ErrorHandling.
    template <class State>
    boost::statechart::result requestErrorHandleWithCoreError(State& state, CoreError error,
                                                              int deviceResultCode);

    void SetIdcpCommandFactory(const XpSharedPtr<IdcpCommandCreator>& creator);
    XpSharedPtr<IdcpCommandCreator> GetCommandCreator() const;
    XpSharedPtr<IdcpAnalyzer> GetIdcpAnalyzer() const;

    // Where the tunnelled connections report, on their own threads.
    ITCPCallback& GetTcpCallback();

    // Empty when the sequence has no camera request controller.
    XpSharedPtr<IKoMtpController> GetMtpController() const;
    // The running sequence's camera request controller, which Idling made sure of before
    // the sequence began; without one it throws, so that the asking reaction fails.
    XpSharedPtr<IKoMtpController> RequireMtpController() const;
    // Writes the command and queues it for the camera. A command that cannot be written
    // is not sent at all; without a camera request controller nothing is sent and
    // kXpErrGeneric comes back.
    XpError SendCommand(const XpSharedPtr<IIdcpCommand>& command);

    // Any thread: wraps data from a tunnelled connection into a TCPT SendData and waits
    // until the camera thread has sent it. Data that cannot be wrapped whole is not sent. The
    // data move into the command; only writing the message copies them.
    XpError SendNetworkData(unsigned int connectionId, Bytes data);

    // Sends an IDBP Bye with the normal reason; throws when the Bye cannot be made.
    XpError SendBye();

    // Runs the part of a reaction that may throw. An exception is logged and false comes
    // back, and the reaction then ends as a failure of its state; the transition itself
    // must stay outside, since it destroys the reacting state.
    bool runReactionStep(const std::function<void()>& step);

    // What the guarded part of a reaction decided: the reaction goes on to its ending, or
    // its state fails with the error.
    struct StepOutcome {
        static StepOutcome Proceed() { return StepOutcome{false, CoreError::UnknownError, 0}; }
        static StepOutcome Fail(CoreError error, int deviceResultCode = 0) {
            return StepOutcome{true, error, deviceResultCode};
        }

        bool failed;
        CoreError error;
        int deviceResultCode;
    };

    // The shape of every guarded reaction: runs step (returning a StepOutcome, or nothing
    // for a step that only fails by throwing) through runReactionStep; a failure, or an
    // exception as an unknown error, goes to ErrorHandling, and otherwise ending (the
    // transition, or discard_event) ends the reaction outside the guard.
    template <class State, class Step, class Ending>
    boost::statechart::result guardedReaction(State& state, Step&& step, Ending&& ending) {
        StepOutcome outcome = StepOutcome::Fail(CoreError::UnknownError);
        runReactionStep([&] {
            if constexpr (std::is_void<decltype(step())>::value) {
                step();
                outcome = StepOutcome::Proceed();
            } else {
                outcome = step();
            }
        });
        if (outcome.failed) {
            return requestErrorHandleWithCoreError(state, outcome.error, outcome.deviceResultCode);
        }
        return ending();
    }

    // A reaction that only hands the sequence on: posts the next step and moves to the
    // state that takes it.
    template <class NextStep, class Target, class State>
    boost::statechart::result passOn(State& state) {
        return guardedReaction(
            state, [&] { state.post_event(NextStep(KoCoreControllerEvent::makeNoArg())); },
            [&] { return state.template transit<Target>(); });
    }

    XpSharedPtr<Bytes> GetTaskData() const;
    void SetTaskData(const XpSharedPtr<Bytes>& taskData);

    // The supported-device list last read successfully.
    const KoVidPidInfoList& GetVidPidInfoList() const;
    void SetVidPidInfoList(const KoVidPidInfoList& list);

private:
    void postErrorHandle(CoreError error, int deviceResultCode);
    // Debug and sanitizer builds stop at a call from any thread but the machine's own.
    void assertOnMachineThread() const;

    KoCoreController& controller_;
    XpSharedPtr<IdcpCommandCreator> commandCreator_;
    XpSharedPtr<IdcpAnalyzer> idcpAnalyzer_;
    // Read by the connection threads as well; the lock guards the pointer, not the object.
    mutable XpCriticalSection mtpControllerLock_;
    XpSharedPtr<IKoMtpController> mtpController_;
    std::unique_ptr<XpMutex> deviceConnectionMutex_;
    XpCriticalSection deviceConnectionLock_;
    XpSharedPtr<Bytes> taskData_;
    KoVidPidInfoList vidPidInfoList_;
    const std::thread::id machineThread_;
};
