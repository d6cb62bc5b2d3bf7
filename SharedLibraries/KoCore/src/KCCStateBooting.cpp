/*
 * Starts the state machine: entering Booting writes the platform facts to the log, and the boot
 * request then makes the command factory and moves on to Idling. The two suffix functions only
 * turn numbers into readable text for the log. A platform query that reports failure leaves those
 * log lines out but does not hold up the boot.
 */
#include "KCCStateBooting.h"

#include "IdcpCommandCreator.h"
#include "KCCStateIdling.h"
#include "KoCoreLog.h"
#include "XpSystemInfo.h"

namespace KoCoreControllerState {

namespace {

const char* platformTypeSuffix(int type) {
    switch (type) {
    case 1:
    case 2:
        return " (Win)";
    case 4:
        return " (Mac)";
    default:
        return " (Unknown)";
    }
}

const char* architectureSuffix(int architecture) {
    switch (architecture) {
    case 1:
        return " (arch_i386)";
    case 2:
        return " (arch_x86_64)";
    default:
        return " (Unknown)";
    }
}

// Logged only when every fact could be read.
void logEnvironment() {
    // platformType names a type here, so this is value-initialisation and not a query;
    // GetPlatformInfo is handed the variable to fill.
    XpSystemInfo::platformType type = XpSystemInfo::platformType();
    int major = 0;
    int minor = 0;
    int patch = 0;
    XpStringT<char> name;
    XpStringT<char> servicePack;
    if (XpSystemInfo::GetPlatformInfo(&type, &major, &minor, &patch) != kXpErrSuccess ||
        XpSystemInfo::GetPlatformName(name) != kXpErrSuccess ||
        XpSystemInfo::GetServicePackNumberName(servicePack) != kXpErrSuccess) {
        return;
    }
    const int architecture = XpSystemInfo::GetKernelArchitecture();
    if (architecture == 0) {
        return;
    }
    // Type 4 is logged as "4 (Mac)" and an unlisted 7 as "7 (Unknown)", so the raw number is kept
    // in either case.
    KoCoreLog::Core(KoCoreLog::kInfo, "platform_type       : %d%s", static_cast<int>(type),
                    platformTypeSuffix(static_cast<int>(type)));
    KoCoreLog::Core(KoCoreLog::kInfo, "platform_name       : %s", static_cast<const char*>(name));
    KoCoreLog::Core(KoCoreLog::kInfo, "platform_version    : %d.%d.%d", major, minor, patch);
    KoCoreLog::Core(KoCoreLog::kInfo, "service_pack_number : %s",
                    static_cast<const char*>(servicePack));
    KoCoreLog::Core(KoCoreLog::kInfo, "kern_architecture   : %d%s", architecture,
                    architectureSuffix(architecture));
}

} // namespace

Booting::Booting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(Booting)");
    logEnvironment();
}

// Not guarded like the other reactions: without a factory the machine cannot work, so a
// failure here goes to the worker loop, which starts the machine anew.
boost::statechart::result Booting::react(const KoCoreControllerEvent::RequestBoot&) {
    // The factory is set before the move to Idling, so that it is in place for the states that
    // follow.
    outermost_context().SetIdcpCommandFactory(XpSharedPtr<IdcpCommandCreator>(
        new IdcpCommandCreator(XpStringT<char>(CURRENT_IDCP_PROTOCOL_VERSION))));
    KoCoreLog::Core(KoCoreLog::kInfo, "Boot Succeeded");
    // The transition destroys this state object, so nothing may touch its members afterwards.
    return transit<Idling>();
}

} // namespace KoCoreControllerState
