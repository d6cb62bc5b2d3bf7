#pragma once

#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

struct ModeSwitchAsking;

// Switches the camera into its application mode; gives the device connection lock back
// when it is left, however that happens.
struct ModeSwitching
    : boost::statechart::state<ModeSwitching, KoCoreControllerStateMachine, ModeSwitchAsking> {
    explicit ModeSwitching(my_context context);
    ~ModeSwitching();
};

struct ModeSwitchAsking : boost::statechart::simple_state<ModeSwitchAsking, ModeSwitching> {
    ModeSwitchAsking();
};

struct ModeSwitchWaiting : boost::statechart::simple_state<ModeSwitchWaiting, ModeSwitching> {
    ModeSwitchWaiting();
};

} // namespace KoCoreControllerState
