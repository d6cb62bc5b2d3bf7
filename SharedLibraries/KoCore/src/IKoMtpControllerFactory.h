#pragma once

#include <list>

#include "IKoCoreController.h"
#include "IKoMtpController.h"
#include "IMtpControllerCallback.h"
#include "XpError.h"
#include "XpSharedPtr.h"

// How the core reaches the camera side: it makes one camera request controller per
// sequence, not yet started, and asks which platform components camera access lacks (a
// question that needs no controller and may come on any thread).
class IKoMtpControllerFactory {
public:
    virtual ~IKoMtpControllerFactory() {}

    // An empty pointer when no controller can be made.
    virtual XpSharedPtr<IKoMtpController> CreateMtpController(IMtpControllerCallback& callback) = 0;
    virtual XpError CheckCapabilities(std::list<RequiredComponent>& missing) = 0;
};
