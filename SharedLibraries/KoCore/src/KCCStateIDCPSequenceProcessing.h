#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

struct DeviceOpenAsking;
struct RESTLikeStartTaskSending;

// Opens the camera and brings the IDCP exchange up to a running task. A cancel, which
// ends the camera's side with a Bye, and a failure of the camera transport are handled
// here for every inner state.
struct IDCPSequenceProcessing
    : boost::statechart::simple_state<IDCPSequenceProcessing, KoCoreControllerStateMachine,
                                      DeviceOpenAsking> {
    using reactions =
        boost::mpl::list<boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCancel>,
                         boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyMtpError>>;

    IDCPSequenceProcessing();

    boost::statechart::result react(const KoCoreControllerEvent::RequestCancel& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyMtpError& event);
};

struct DeviceOpenAsking
    : boost::statechart::simple_state<DeviceOpenAsking, IDCPSequenceProcessing> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestStartIDCPSequence>>;

    DeviceOpenAsking();

    boost::statechart::result react(const KoCoreControllerEvent::RequestStartIDCPSequence& event);
};

struct DeviceOpenWaiting
    : boost::statechart::simple_state<DeviceOpenWaiting, IDCPSequenceProcessing> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyDeviceOpen>>;

    DeviceOpenWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyDeviceOpen& event);
};

// A busy camera is opened again at the page's retry, without limit.
struct DeviceRetryRequestWaiting
    : boost::statechart::simple_state<DeviceRetryRequestWaiting, IDCPSequenceProcessing> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestRetryForDeviceBusy>>;

    DeviceRetryRequestWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::RequestRetryForDeviceBusy& event);
};

struct IDBPProxyHelloSending
    : boost::statechart::simple_state<IDBPProxyHelloSending, IDCPSequenceProcessing> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestStartIDBPSession>>;

    IDBPProxyHelloSending();

    boost::statechart::result react(const KoCoreControllerEvent::RequestStartIDBPSession& event);
};

// The camera must speak the factory's REST-like and TCPT versions.
struct IDBPDeviceHelloWaiting
    : boost::statechart::simple_state<IDBPDeviceHelloWaiting, IDCPSequenceProcessing> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyIDBPDeviceHello>>;

    IDBPDeviceHelloWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyIDBPDeviceHello& event);
};

// The IDBP exchange with the camera is open: a failure from here on ends it with a Bye,
// and the camera's own Bye with the normal reason ends the sequence without a report.
struct IDBPEstablished : boost::statechart::simple_state<IDBPEstablished, IDCPSequenceProcessing,
                                                         RESTLikeStartTaskSending> {
    using reactions =
        boost::mpl::list<boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyIDBPBye>>;

    IDBPEstablished();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyIDBPBye& event);
};

struct RESTLikeStartTaskSending
    : boost::statechart::simple_state<RESTLikeStartTaskSending, IDBPEstablished> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestStartRESTLikeTransaction>>;

    RESTLikeStartTaskSending();

    boost::statechart::result
    react(const KoCoreControllerEvent::RequestStartRESTLikeTransaction& event);
};

// Result 0 starts the task; 10 asks for the request again, at once and without limit.
struct RESTLikeStartTaskResponseWaiting
    : boost::statechart::simple_state<RESTLikeStartTaskResponseWaiting, IDBPEstablished> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyRESTLikeStartTaskResponse>>;

    RESTLikeStartTaskResponseWaiting();

    boost::statechart::result
    react(const KoCoreControllerEvent::NotifyRESTLikeStartTaskResponse& event);
};

} // namespace KoCoreControllerState
