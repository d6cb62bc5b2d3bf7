#pragma once

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/deferral.hpp>
#include <boost/statechart/simple_state.hpp>

#include "KoCoreControllerEvent.h"
#include "KoCoreControllerStateMachine.h"

namespace KoCoreControllerState {

// The initial state: logs the environment, and on the boot request makes the IDCP factory
// and analyser. A cancel or start that arrives first waits for Idling.
struct Booting : boost::statechart::simple_state<Booting, KoCoreControllerStateMachine> {
    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestBoot>,
        boost::statechart::deferral<KoCoreControllerEvent::RequestCancel>,
        boost::statechart::deferral<KoCoreControllerEvent::RequestStartDownloadingWithURL>>;

    Booting();

    boost::statechart::result react(const KoCoreControllerEvent::RequestBoot& event);
};

} // namespace KoCoreControllerState
