#pragma once

#include <functional>

#include <boost/noncopyable.hpp>

#include "KoMessage.h"
#include "XpSharedPtr.h"
#include "XpThread.h"

// The loop of a worker that serves a queue of messages, written once for every such worker.
//
// - The logger's writer and the core controller's worker keep their messages in a
//   KoMessageQueueHolder, keep a KoMessageEvent in step with it, and run the loop on that
//   event.
// - The camera request controller (KoMtpController) is a KoWorkThread with its own request
//   queue, mutex and condition variable; it runs the same loop with a next that waits on its
//   condition variable until its next poll time, and an idle step that polls the camera.
// - Each tunnelled TCP connection (KoTcpController) is not a KoWorkThread: it owns its own
//   thread running its own boost::asio::io_context, whose handlers are that thread's loop,
//   and it reports to the core controller by posting to the controller's queue.
namespace KoMessageLoop {

// Waits (bounded or not) for the next message and takes it; empty when none came.
using Next = std::function<XpSharedPtr<KoMessage>()>;
using Handle = std::function<void(const XpSharedPtr<KoMessage>&)>;
// Work of its own that the worker does after every pass.
using Idle = std::function<void()>;

// Until the stop event is set (tested without waiting before every pass): takes at most one
// message with next, hands a non-empty one to handle, then runs idle. So a stop lets the
// message in hand finish and leaves the others queued. The owner's own clean-up is not
// called: an owner whose destruction can overlap its thread's end calls it without the
// virtual table.
void Run(XpManualEvent& stop, const Next& next, const Handle& handle, const Idle& idle = Idle());

} // namespace KoMessageLoop

// The message-available event of an owner that keeps its messages in a KoMessageQueueHolder:
// set exactly while messages wait (KoMessageQueueHolder::PostAndSignal and PopAndSignal keep
// it so under the queue's lock). One wake-up semaphore serves every wait of the owner's life.
class KoMessageEvent : private boost::noncopyable {
public:
    KoMessageEvent();

    void Set(bool messagesWait);
    bool IsSet();
    // Worker thread: waits without limit until the stop event or this event is set; the stop
    // wins when both are. True when messages wait.
    bool WaitForMessage(XpManualEvent& stop);
    // The loop of such an owner: each pass waits for a message or the stop and takes one
    // message with pop.
    void Run(XpManualEvent& stop, const KoMessageLoop::Next& pop,
             const KoMessageLoop::Handle& handle);

private:
    XpManualEvent available_;
    XpSemaphore wakeUp_;
};
