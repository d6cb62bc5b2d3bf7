#pragma once

#include <exception>

#include "KoCoreLog.h"
#include "XpError.h"

// One step of the camera request controller's worker; what it throws (a callback's failure,
// memory) is logged under what it was and becomes kXpErrGeneric, so that the worker goes on.
template <class Step>
XpError MtpWorkerGuarded(const char* what, Step&& step) {
    try {
        return step();
    } catch (const std::exception& failure) {
        KoCoreLog::Mtp(KoCoreLog::kError, "%s failed (%s)", what, failure.what());
    } catch (...) {
        KoCoreLog::Mtp(KoCoreLog::kError, "%s failed", what);
    }
    return kXpErrGeneric;
}
