#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

struct DeviceInfoListRetrieving;

// Prepares the camera: device list, camera count, conflicting programs. Where a condition
// is not met it reports a status and waits for the page; a cancel ends it from any inner
// state.
struct ConditionChecking : boost::statechart::state<ConditionChecking, KoCoreControllerStateMachine,
                                                    DeviceInfoListRetrieving> {
    using reactions =
        boost::mpl::list<boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCancel>>;

    explicit ConditionChecking(my_context context);

    boost::statechart::result react(const KoCoreControllerEvent::RequestCancel& event);
};

// Downloads the supported-device list once per start; the recounts use it again.
struct DeviceInfoListRetrieving
    : boost::statechart::simple_state<DeviceInfoListRetrieving, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestDeviceListRetrieve>>;

    DeviceInfoListRetrieving();

    boost::statechart::result react(const KoCoreControllerEvent::RequestDeviceListRetrieve& event);
};

struct DeviceCountAsking : boost::statechart::simple_state<DeviceCountAsking, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestSearchDevice>>;

    DeviceCountAsking();

    boost::statechart::result react(const KoCoreControllerEvent::RequestSearchDevice& event);
};

// Exactly one camera is required.
struct DeviceCountWaiting : boost::statechart::simple_state<DeviceCountWaiting, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyDeviceCount>>;

    DeviceCountWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyDeviceCount& event);
};

// The page confirms that the camera is connected, or asks to retry a busy one; either
// counts again, without limit.
struct DeviceConnectConfirmationWaiting
    : boost::statechart::simple_state<DeviceConnectConfirmationWaiting, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyDeviceConnectConfirmed>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestRetryForDeviceBusy>>;

    DeviceConnectConfirmationWaiting();

    boost::statechart::result
    react(const KoCoreControllerEvent::NotifyDeviceConnectConfirmed& event);
    boost::statechart::result react(const KoCoreControllerEvent::RequestRetryForDeviceBusy& event);
};

struct ExclusiveApplicationChecking
    : boost::statechart::simple_state<ExclusiveApplicationChecking, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCheckExclusives>>;

    ExclusiveApplicationChecking();

    boost::statechart::result react(const KoCoreControllerEvent::RequestCheckExclusives& event);
};

// Only the two desktop programs known to hold the camera stop the sequence; a check that
// failed otherwise lets it go on.
struct ExclusiveApplicationCheckWaiting
    : boost::statechart::simple_state<ExclusiveApplicationCheckWaiting, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyCheckExclusives>>;

    ExclusiveApplicationCheckWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyCheckExclusives& event);
};

struct ExclusiveApplicationConfirmationWaiting
    : boost::statechart::simple_state<ExclusiveApplicationConfirmationWaiting, ConditionChecking> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyExclusiveAppConfirmed>>;

    ExclusiveApplicationConfirmationWaiting();

    boost::statechart::result
    react(const KoCoreControllerEvent::NotifyExclusiveAppConfirmed& event);
};

} // namespace KoCoreControllerState
