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
    if (event.Arg<bool>(KEY_IN_IDBP_SESSION).value_or(false)) {
        // A Bye that cannot be made is skipped; the error is still reported.
        machine.runReactionStep([&] { machine.SendBye(); });
    }
    const boost::optional<KoCoreControllerStateMachine::CoreError> error =
        event.Arg<KoCoreControllerStateMachine::CoreError>(KEY_CORE_ERROR);
    if (error) {
        machine.OnCoreNotifyError(*error, event.Arg<int>(KEY_DEVICE_RESULT_CODE).value_or(0));
    }
    return transit<Idling>();
}

} // namespace KoCoreControllerState
