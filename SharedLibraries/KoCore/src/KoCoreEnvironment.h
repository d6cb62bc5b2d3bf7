#pragma once

#include <functional>
#include <list>

#include "IKoCoreController.h"
#include "IKoMtpControllerFactory.h"
#include "XpError.h"
#include "XpString.h"
#include "XpSystemInfo.h"

// Where the facts of the environment record come from.
struct KoEnvironmentSources {
    std::function<XpError(XpSystemInfo::platformType*, int*, int*, int*)> getPlatformInfo;
    std::function<XpError(XpStringT<char>&)> getPlatformName;
    std::function<int()> getKernelArchitecture;
    std::function<XpError(XpStringT<char>&)> getServicePackNumberName;
    std::function<XpError(std::list<RequiredComponent>&)> checkCapabilities;
};

// The system's facts, and the camera side's answer on missing components.
KoEnvironmentSources SystemEnvironmentSources(IKoMtpControllerFactory& mtpFactory);

// Fills the record only when every step succeeded; the first failing step's code comes
// back and the record stays as it was. An unknown kernel architecture gives 0 and a record
// whose numbers are all 0, so the caller reports the platform as unknown.
XpError GatherEnvironmentInformation(const KoEnvironmentSources& sources,
                                     IKoCoreController::CoreEnvironmentInformation& info);
