#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

// Waits for the page's start request; every sequence ends here, and the entry tidies up
// after it: camera closed, camera request controller gone, device connection lock back.
struct Idling : boost::statechart::state<Idling, KoCoreControllerStateMachine> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCancel>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestStartDownloadingWithURL>>;

    explicit Idling(my_context context);

    boost::statechart::result react(const KoCoreControllerEvent::RequestCancel& event);
    boost::statechart::result
    react(const KoCoreControllerEvent::RequestStartDownloadingWithURL& event);

    // Nothing runs, so a cancel only confirms itself.
    void HandleRequestCancel(const KoCoreControllerEvent::RequestCancel& event);
};

// The page's cancel of a running sequence: reported, and back to Idling at once; from the
// camera-opening stage on the camera is sent a Bye first, queued ahead of Idling's close.
template <class State>
boost::statechart::result CancelToIdling(State& state, bool sendBye) {
    KoCoreControllerStateMachine& machine = state.outermost_context();
    return machine.guardedReaction(
        state,
        [&] {
            if (sendBye) {
                machine.SendBye();
            }
            machine.OnCoreNotifyStatus(
                KoCoreControllerStateMachine::CoreStatus::FinishToCancelSuccessfully);
        },
        [&] { return state.template transit<Idling>(); });
}

} // namespace KoCoreControllerState
