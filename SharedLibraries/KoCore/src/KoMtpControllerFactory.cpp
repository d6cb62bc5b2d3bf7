#include "KoMtpControllerFactory.h"

#include "XpNeverDestroyed.h"

KoMtpControllerFactory& KoMtpControllerFactory::Instance() {
    // The camera threads may still ask for it while the process exits.
    static XpNeverDestroyed<KoMtpControllerFactory> factory;
    return factory.Get();
}

// This library holds no camera request controller: a sequence ends with a USB connection
// error where it needs the camera.
XpSharedPtr<IKoMtpController> KoMtpControllerFactory::CreateMtpController(IMtpControllerCallback&) {
    return XpSharedPtr<IKoMtpController>();
}

// Camera access on this platform needs no component beyond the system's.
XpError KoMtpControllerFactory::CheckCapabilities(std::list<RequiredComponent>&) {
    return kXpErrSuccess;
}
