#pragma once

#include "IKoMtpControllerFactory.h"

// The camera side of the product, as the controller made by CreateInstance reaches it.
class KoMtpControllerFactory : public IKoMtpControllerFactory {
public:
    static KoMtpControllerFactory& Instance();

    XpSharedPtr<IKoMtpController> CreateMtpController(IMtpControllerCallback& callback) override;
    XpError CheckCapabilities(std::list<RequiredComponent>& missing) override;
};
