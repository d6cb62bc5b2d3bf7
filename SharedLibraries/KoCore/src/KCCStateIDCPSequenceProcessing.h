#pragma once

#include <boost/statechart/simple_state.hpp>

#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

struct DeviceOpenAsking;
struct RESTLikeStartTaskSending;

// Opens the camera and brings the IDCP exchange up to a running task.
struct IDCPSequenceProcessing
    : boost::statechart::simple_state<IDCPSequenceProcessing, KoCoreControllerStateMachine,
                                      DeviceOpenAsking> {
    IDCPSequenceProcessing();
};

struct DeviceOpenAsking
    : boost::statechart::simple_state<DeviceOpenAsking, IDCPSequenceProcessing> {
    DeviceOpenAsking();
};

struct DeviceOpenWaiting
    : boost::statechart::simple_state<DeviceOpenWaiting, IDCPSequenceProcessing> {
    DeviceOpenWaiting();
};

struct DeviceRetryRequestWaiting
    : boost::statechart::simple_state<DeviceRetryRequestWaiting, IDCPSequenceProcessing> {
    DeviceRetryRequestWaiting();
};

struct IDBPProxyHelloSending
    : boost::statechart::simple_state<IDBPProxyHelloSending, IDCPSequenceProcessing> {
    IDBPProxyHelloSending();
};

struct IDBPDeviceHelloWaiting
    : boost::statechart::simple_state<IDBPDeviceHelloWaiting, IDCPSequenceProcessing> {
    IDBPDeviceHelloWaiting();
};

// The IDBP exchange with the camera is open: a failure from here on ends it with a Bye.
struct IDBPEstablished : boost::statechart::simple_state<IDBPEstablished, IDCPSequenceProcessing,
                                                         RESTLikeStartTaskSending> {
    IDBPEstablished();
};

struct RESTLikeStartTaskSending
    : boost::statechart::simple_state<RESTLikeStartTaskSending, IDBPEstablished> {
    RESTLikeStartTaskSending();
};

struct RESTLikeStartTaskResponseWaiting
    : boost::statechart::simple_state<RESTLikeStartTaskResponseWaiting, IDBPEstablished> {
    RESTLikeStartTaskResponseWaiting();
};

} // namespace KoCoreControllerState
