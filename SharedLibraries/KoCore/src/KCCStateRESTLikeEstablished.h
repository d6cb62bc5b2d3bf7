#pragma once

#include <boost/statechart/simple_state.hpp>

#include "KCCStateIDCPSequenceProcessing.h"

namespace KoCoreControllerState {

// The task runs on the camera; its tunnelled connections live here.
struct RESTLikeEstablished : boost::statechart::simple_state<RESTLikeEstablished, IDBPEstablished> {
    RESTLikeEstablished();
};

} // namespace KoCoreControllerState
