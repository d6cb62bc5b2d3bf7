#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

// Every failure passes through here on its way back to Idling, within one event: an open
// IDBP exchange is ended with a Bye, then the error is reported.
struct ErrorHandling
    : boost::statechart::simple_state<ErrorHandling, KoCoreControllerStateMachine> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestErrorHandle>>;

    ErrorHandling();

    boost::statechart::result react(const KoCoreControllerEvent::RequestErrorHandle& event);
};

} // namespace KoCoreControllerState

template <class State>
boost::statechart::result
KoCoreControllerStateMachine::requestErrorHandleWithCoreError(State& state, CoreError error,
                                                              int deviceResultCode) {
    postErrorHandle(error, deviceResultCode);
    return state.template transit<KoCoreControllerState::ErrorHandling>();
}
