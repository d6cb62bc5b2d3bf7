#pragma once

#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

struct DeviceInfoListRetrieving;

// Prepares the camera: device list, camera count, conflicting programs.
struct ConditionChecking : boost::statechart::state<ConditionChecking, KoCoreControllerStateMachine,
                                                    DeviceInfoListRetrieving> {
    explicit ConditionChecking(my_context context);
};

struct DeviceInfoListRetrieving
    : boost::statechart::simple_state<DeviceInfoListRetrieving, ConditionChecking> {
    DeviceInfoListRetrieving();
};

struct DeviceCountAsking : boost::statechart::simple_state<DeviceCountAsking, ConditionChecking> {
    DeviceCountAsking();
};

struct DeviceCountWaiting : boost::statechart::simple_state<DeviceCountWaiting, ConditionChecking> {
    DeviceCountWaiting();
};

struct DeviceConnectConfirmationWaiting
    : boost::statechart::simple_state<DeviceConnectConfirmationWaiting, ConditionChecking> {
    DeviceConnectConfirmationWaiting();
};

struct ExclusiveApplicationChecking
    : boost::statechart::simple_state<ExclusiveApplicationChecking, ConditionChecking> {
    ExclusiveApplicationChecking();
};

struct ExclusiveApplicationCheckWaiting
    : boost::statechart::simple_state<ExclusiveApplicationCheckWaiting, ConditionChecking> {
    ExclusiveApplicationCheckWaiting();
};

struct ExclusiveApplicationConfirmationWaiting
    : boost::statechart::simple_state<ExclusiveApplicationConfirmationWaiting, ConditionChecking> {
    ExclusiveApplicationConfirmationWaiting();
};

} // namespace KoCoreControllerState
