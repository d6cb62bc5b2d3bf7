#pragma once

#include <list>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>

#include "KCCStateIDCPSequenceProcessing.h"
#include "KoTcpController.h"
#include "RestLikeValueSets.h"
#include "TcptCommandMessageBody.h"

namespace KoCoreControllerState {

// The task runs on the camera: its progress goes to the page, its tunnelled connections
// live here, a cancel from the page asks the camera, and its Complete ends the sequence.
// Data from the network never passes through here: each connection's thread sends it on.
// Leaving the state, by any way, closes every connection without telling the camera. A
// failure of the camera transport is handled by IDCPSequenceProcessing.
struct RESTLikeEstablished : boost::statechart::simple_state<RESTLikeEstablished, IDBPEstablished> {
    using StepOutcome = KoCoreControllerStateMachine::StepOutcome;

    using reactions = boost::mpl::list<
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyRESTLikeProgress>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyTCPTDisconnect>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyTCPTSendData>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyNetworkDisconnected>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::RequestCancel>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyRESTLikeCancelTaskResponse>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyRESTLikeComplete>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyTCPTConnect>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyNetworkConnected>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyNetworkSendDataResult>,
        boost::statechart::custom_reaction<KoCoreControllerEvent::NotifyNetworkError>>;

    RESTLikeEstablished();

    // Reactions that keep the state unless they fail.
    boost::statechart::result react(const KoCoreControllerEvent::NotifyRESTLikeProgress& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyTCPTDisconnect& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyTCPTSendData& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyNetworkDisconnected& event);
    boost::statechart::result react(const KoCoreControllerEvent::RequestCancel& event);

    boost::statechart::result
    react(const KoCoreControllerEvent::NotifyRESTLikeCancelTaskResponse& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyRESTLikeComplete& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyTCPTConnect& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyNetworkConnected& event);
    boost::statechart::result
    react(const KoCoreControllerEvent::NotifyNetworkSendDataResult& event);
    boost::statechart::result react(const KoCoreControllerEvent::NotifyNetworkError& event);

    void HandleRESTLikeProgress(const KoCoreControllerEvent::NotifyRESTLikeProgress& event);
    void HandleTCPTDisconnect(const KoCoreControllerEvent::NotifyTCPTDisconnect& event);
    void HandleTCPTSendData(const KoCoreControllerEvent::NotifyTCPTSendData& event);
    void HandleNetworkDisconnected(const KoCoreControllerEvent::NotifyNetworkDisconnected& event);
    void HandleRequestCancel(const KoCoreControllerEvent::RequestCancel& event);

    XpSharedPtr<KoTcpController> findTcpControllerForID(unsigned int id) const;
    void sendTCPTNotifyToDevice(unsigned int id, unsigned short status, TcptNotifyReason reason);
    bool canRequestCancel() const;

private:
    // Drops every connection of the id; each one's thread is joined here.
    void removeTcpControllers(unsigned int id);
    // Runs a reaction that stays in the state; a throw (a command that cannot be made)
    // fails it.
    template <class Event>
    boost::statechart::result stayAfter(void (RESTLikeEstablished::*handle)(const Event&),
                                        const Event& event);

    std::list<XpSharedPtr<KoTcpController>> tcpControllers;
    RestLikeProgressStatus lastStatus;
};

} // namespace KoCoreControllerState
