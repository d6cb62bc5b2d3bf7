#pragma once

#include "SimTrace.h"
#include "UsbTypes.h"

namespace Simulator {

// Where the camera's IDCP messages for the host wait until the host polls for them.
class IdcpCameraOutbox {
public:
    virtual ~IdcpCameraOutbox() = default;
    // Thread-safe; a peer may queue from any thread at any time. Never calls the peer back.
    virtual void QueueMessage(Usb::Bytes message) = 0;
    // Messages queued and not yet taken by the host.
    virtual std::size_t WaitingMessages() const = 0;
    // Forgets the messages not yet taken: the exchange they belonged to is over.
    virtual void DropWaitingMessages() = 0;
    // Into the camera's trace, with the camera's name; thread-safe.
    virtual void Trace(TraceEntry entry) = 0;
};

// The camera's side of the IDCP exchange. The camera hands it every message the host
// delivers (one PTP object each); it answers, now or later, by queueing messages for polling.
// A scripted task runner is one; the echoing peer is the simplest.
class IdcpPeer {
public:
    virtual ~IdcpPeer() = default;
    // Called on the camera's device thread, one message at a time.
    virtual void OnHostMessage(const Usb::Bytes& message, IdcpCameraOutbox& outbox) = 0;
    // The host took a waiting message; any thread.
    virtual void OnMessageTaken() {}
    // The camera left the bus or is going away: the outbox must not be used after this
    // returns. Never called on the device thread.
    virtual void OnCameraGone() {}
};

// Queues every message back to the host unchanged.
class EchoIdcpPeer : public IdcpPeer {
public:
    void OnHostMessage(const Usb::Bytes& message, IdcpCameraOutbox& outbox) override {
        outbox.QueueMessage(message);
    }
};

} // namespace Simulator
