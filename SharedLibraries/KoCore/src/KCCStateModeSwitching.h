/*
 * Describes the camera's mode switch as an outer state with two inner ones, the first asking for
 * the switch and the second waiting for its result. An event that the active inner state does not
 * react to is offered to the outer one, which is how a single cancel reaction serves both.
 */
#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

// Declared ahead because ModeSwitching names its initial inner state as a template argument.
struct ModeSwitchAsking;

// Switches the camera into its application mode; gives the device connection lock back
// when it is left, however that happens.
struct ModeSwitching
    : boost::statechart::state<ModeSwitching, KoCoreControllerStateMachine, ModeSwitchAsking> {
    using reactions =
        boost::mpl::list<boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCancel>>;

    explicit ModeSwitching(my_context context);
    ~ModeSwitching();

    boost::statechart::result react(const KoCoreControllerEvent::RequestCancel& event);
};

// Entry alone does not start the switch; a RequestSwitchMode event has to be queued as well.
struct ModeSwitchAsking : boost::statechart::simple_state<ModeSwitchAsking, ModeSwitching> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestSwitchMode>>;

    ModeSwitchAsking();

    boost::statechart::result react(const KoCoreControllerEvent::RequestSwitchMode& event);
};

struct ModeSwitchWaiting : boost::statechart::simple_state<ModeSwitchWaiting, ModeSwitching> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyModeSwitched>>;

    ModeSwitchWaiting();

    boost::statechart::result react(const KoCoreControllerEvent::NotifyModeSwitched& event);
};

} // namespace KoCoreControllerState
