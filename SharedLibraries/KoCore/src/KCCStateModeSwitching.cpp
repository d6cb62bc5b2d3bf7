#include "KCCStateModeSwitching.h"

#include "KoCoreLog.h"

namespace KoCoreControllerState {

ModeSwitching::ModeSwitching(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch)");
}

ModeSwitching::~ModeSwitching() {
    outermost_context().releaseDeviceConnectionMutex();
}

ModeSwitchAsking::ModeSwitchAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch - ModeSwitchAsking)");
}

ModeSwitchWaiting::ModeSwitchWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ModeSwitch - ModeSwitchWaiting)");
}

} // namespace KoCoreControllerState
