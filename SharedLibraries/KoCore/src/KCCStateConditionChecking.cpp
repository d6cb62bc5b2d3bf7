#include "KCCStateConditionChecking.h"

#include "KoCoreLog.h"

namespace KoCoreControllerState {

ConditionChecking::ConditionChecking(my_context context) : my_base(context) {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking)");
    // Whether the lock was had is only logged.
    outermost_context().tryToGetDeviceConnectionMutex();
}

DeviceInfoListRetrieving::DeviceInfoListRetrieving() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceInfoListRetrieving)");
}

DeviceCountAsking::DeviceCountAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceCountAsking)");
}

DeviceCountWaiting::DeviceCountWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - DeviceCountWaiting)");
}

DeviceConnectConfirmationWaiting::DeviceConnectConfirmationWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - DeviceConnectConfirmationWaiting)");
}

ExclusiveApplicationChecking::ExclusiveApplicationChecking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(ConditionChecking - ExclusiveApplicationChecking)");
}

ExclusiveApplicationCheckWaiting::ExclusiveApplicationCheckWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - ExclusiveApplicationCheckWaiting)");
}

ExclusiveApplicationConfirmationWaiting::ExclusiveApplicationConfirmationWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(ConditionChecking - ExclusiveApplicationConfirmationWaiting)");
}

} // namespace KoCoreControllerState
