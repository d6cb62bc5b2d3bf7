/*
 * Turns the controller's environment record into the text keys of the page's answer. The platform
 * type is translated first and decides whether any key is written at all. The other keys then come
 * straight from the record, except the process mode, which is asked of XpSystemInfo at the time of
 * the call.
 */
#include "GlueEnvironment.h"

#include <list>
#include <string>

#include "GlueLog.h"
#include "XpSystemInfo.h"

namespace {

constexpr unsigned int kComponentMedia = 0;

const char* platformTypeName(int platformType) {
    switch (platformType) {
    case XpSystemInfo::platformOtherDesktop:
    case XpSystemInfo::platformOtherDesktopNT:
        return "Win";
    case XpSystemInfo::platformVersion10AndLater:
        return "Mac";
    default:
        return nullptr;
    }
}

std::string requiredComponents(const std::list<RequiredComponent>& components) {
    std::string joined;
    for (const RequiredComponent& component : components) {
        // Compares addresses, not values, so a later component of the same type as the first still
        // gets its comma.
        if (&component != &components.front()) {
            joined += ",";
        }
        // Other types add no name but keep their place: types 0, 1, 0 give "wmf,,wmf".
        if (component.componentType == kComponentMedia) {
            joined += "wmf";
        }
    }
    return joined;
}

std::string processMode() {
    if (XpSystemInfo::IsIeProtectedModeProcess()) {
        GlueLog::Info("Detected IE protected mode");
        return "mode_protected";
    }
    GlueLog::Info("Detected IE none protected mode");
    return "mode_none_protected";
}

} // namespace

XpError GlueAddEnvironmentKeys(const IKoCoreController::CoreEnvironmentInformation& info,
                               std::map<std::string, std::string>& result) {
    // Checked before the first write, so a failure leaves the caller's map as it was.
    const char* platformType = platformTypeName(info.platformType);
    if (platformType == nullptr) {
        return kXpErrGeneric;
    }
    result["platform_type"] = platformType;
    result["platform_name"] = std::string(info.platformName);
    result["platform_version"] = std::to_string(info.majorVersion) + "." +
                                 std::to_string(info.minorVersion) + "." +
                                 std::to_string(info.patchVersion);
    // Every value but the x86_64 one, 0 included, answers "arch_i386".
    result["kern_architecture"] = info.kernelArchitecture == XpSystemInfo::kernelArchitectureX86_64
                                      ? "arch_x86_64"
                                      : "arch_i386";
    result["service_pack_number"] = std::string(info.servicePackName);
    result["required_components"] = requiredComponents(info.requiredComponents);
    result["process_mode"] = processMode();
    return kXpErrSuccess;
}
