/*
 * Keeps one factory for the whole process; the controllers it makes hold a bare pointer to the
 * caller's callback, which must outlive them, and capability checks go straight to
 * KoMtpAbstraction.
 */
#include "KoMtpControllerFactory.h"

#include "KoMtpAbstraction.h"
#include "KoMtpController.h"
#include "XpNeverDestroyed.h"

KoMtpControllerFactory& KoMtpControllerFactory::Instance() {
    // The camera threads may still ask for it while the process exits.
    static XpNeverDestroyed<KoMtpControllerFactory> factory;
    return factory.Get();
}

XpSharedPtr<IKoMtpController>
KoMtpControllerFactory::CreateMtpController(IMtpControllerCallback& callback) {
    return XpSharedPtr<IKoMtpController>(new KoMtpController(&callback));
}

XpError KoMtpControllerFactory::CheckCapabilities(std::list<RequiredComponent>& missing) {
    return KoMtpAbstraction::CheckCapabilities(missing);
}
