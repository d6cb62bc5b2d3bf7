/*
 * Ends a failed sequence from the details carried by one event: an optional Bye, then an optional
 * report, then Idling in every case.
 */
#include "KCCStateErrorHandling.h"

#include "KCCStateIdling.h"
#include "KoCoreLog.h"

namespace KoCoreControllerState {

using namespace KoCoreControllerEvent;

ErrorHandling::ErrorHandling() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ErrorHandling)");
}

boost::statechart::result ErrorHandling::react(const RequestErrorHandle& event) {
    KoCoreControllerStateMachine& machine = outermost_context();
    if (Read<InIdbpSessionArgument>(event).value_or(false)) {
        // A Bye that cannot be made is skipped; the error is still reported.
        machine.runReactionStep([&] { machine.SendBye(); });
    }
    const boost::optional<KoCoreControllerStateMachine::CoreError> error =
        Read<CoreErrorArgument>(event);
    // Without an error code the machine returns to Idling unreported; a missing device result code
    // is reported as 0.
    if (error) {
        machine.OnCoreNotifyError(*error, Read<DeviceResultCodeArgument>(event).value_or(0));
    }
    return transit<Idling>();
}

} // namespace KoCoreControllerState
