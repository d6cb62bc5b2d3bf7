/*
 * Collects the facts about the running system and about missing camera components into one record.
 * The sources are plain function objects, so the gathering works on whatever set it is handed.
 * SystemEnvironmentSources binds them to the system, and GatherEnvironmentInformation calls them
 * in order until one fails.
 */
#include "KoCoreEnvironment.h"

KoEnvironmentSources SystemEnvironmentSources(IKoMtpControllerFactory& mtpFactory) {
    KoEnvironmentSources sources;
    sources.getPlatformInfo = &XpSystemInfo::GetPlatformInfo;
    sources.getPlatformName = &XpSystemInfo::GetPlatformName;
    sources.getKernelArchitecture = &XpSystemInfo::GetKernelArchitecture;
    sources.getServicePackNumberName = &XpSystemInfo::GetServicePackNumberName;
    // Holds the factory by reference, so it must outlive the returned sources.
    sources.checkCapabilities = [&mtpFactory](std::list<RequiredComponent>& missing) {
        return mtpFactory.CheckCapabilities(missing);
    };
    return sources;
}

XpError GatherEnvironmentInformation(const KoEnvironmentSources& sources,
                                     IKoCoreController::CoreEnvironmentInformation& info) {
    IKoCoreController::CoreEnvironmentInformation gathered;
    XpError result = sources.getPlatformInfo(&gathered.platformType, &gathered.majorVersion,
                                             &gathered.minorVersion, &gathered.patchVersion);
    if (result == kXpErrSuccess) {
        result = sources.getPlatformName(gathered.platformName);
    }
    if (result == kXpErrSuccess) {
        gathered.kernelArchitecture = sources.getKernelArchitecture();
        result = sources.getServicePackNumberName(gathered.servicePackName);
    }
    if (result == kXpErrSuccess) {
        result = sources.checkCapabilities(gathered.requiredComponents);
    }
    if (result != kXpErrSuccess) {
        return result;
    }
    if (gathered.kernelArchitecture == 0) {
        // Only the platform type and the four numbers are reset here; the names and the component
        // list in info keep what the caller had.
        info.platformType = IKoCoreController::CoreEnvironmentInformation().platformType;
        info.majorVersion = 0;
        info.minorVersion = 0;
        info.patchVersion = 0;
        info.kernelArchitecture = 0;
        return kXpErrSuccess;
    }
    info = gathered;
    return kXpErrSuccess;
}
