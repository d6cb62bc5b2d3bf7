/*
 * Ties one user client to its driver: it accepts the provider, routes selectors to the method
 * table, and opens and closes the driver on the client's behalf. start stores the driver that the
 * other methods work on, and openUserClient must succeed before checkProviderOpen lets a command
 * through. Client close and driver termination share one cleanup, which gives up the driver and
 * empties the staging table.
 */
#include "RYXDeviceType00Client.h"

#include "IOLog.h"
#include "StagingBufferTable.h"

const OSMetaClass com_quor_driver_dodudaDeviceInfo00UserClient::gMetaClass(
    "com_quor_driver_dodudaDeviceInfo00UserClient", &IOUserClient::gMetaClass);

com_quor_driver_dodudaDeviceInfo00UserClient::com_quor_driver_dodudaDeviceInfo00UserClient()
    : buffers_(std::make_unique<StagingBufferTable>(kMaxStagingBuffers, kMaxStagingBufferSize)) {}

// Defaulted here because the header only declares StagingBufferTable, and deleting it through the
// unique_ptr needs the full type.
com_quor_driver_dodudaDeviceInfo00UserClient::~com_quor_driver_dodudaDeviceInfo00UserClient() =
    default;

bool com_quor_driver_dodudaDeviceInfo00UserClient::start(IOService* provider) {
    IOLog("kext version 20110131 > %s[%p]::%s(%p)\n", getMetaClass()->getClassName(),
          static_cast<void*>(this), "start", static_cast<void*>(provider));
    auto* driver = dynamic_cast<com_quor_driver_dodudaDeviceInfo00*>(provider);
    if (driver == nullptr)
        return false;
    // Shares ownership, so the driver object outlives its use by this client. The static cast
    // relies on the dynamic cast above.
    provider_ =
        std::static_pointer_cast<com_quor_driver_dodudaDeviceInfo00>(driver->shared_from_this());
    return IOUserClient::start(provider);
}

// The result of closing is ignored on purpose: a client that never opened the driver still has to
// drop its buffers.
void com_quor_driver_dodudaDeviceInfo00UserClient::closeAndReleaseBuffers() {
    closeUserClient();
    buffers_->ReleaseAll();
}

bool com_quor_driver_dodudaDeviceInfo00UserClient::didTerminate(IOService* provider,
                                                                IOOptionBits options, bool* defer) {
    closeAndReleaseBuffers();
    // Tells the caller that termination need not wait for this client; the base class still
    // receives the pointer afterwards.
    if (defer != nullptr)
        *defer = false;
    return IOUserClient::didTerminate(provider, options, defer);
}

IOReturn com_quor_driver_dodudaDeviceInfo00UserClient::clientClose() {
    closeAndReleaseBuffers();
    terminate(0);
    return kIOReturnSuccess;
}

IOReturn com_quor_driver_dodudaDeviceInfo00UserClient::externalMethod(
    std::uint32_t selector, IOExternalMethodArguments* arguments,
    const IOExternalMethodDispatch* dispatch, OSObject* target, void* reference) {
    // For known selectors the table entry replaces the dispatch passed in, while a given target is
    // kept. Selectors from 15 up go to the base class with their arguments unchanged.
    if (selector < kQUORNumberOfMethods) {
        dispatch = &sMethods[selector];
        if (target == nullptr)
            target = this;
    }
    return IOUserClient::externalMethod(selector, arguments, dispatch, target, reference);
}

IOReturn com_quor_driver_dodudaDeviceInfo00UserClient::openUserClient() {
    if (provider_ == nullptr || isInactive())
        return kIOReturnNotAttached;
    if (!provider_->open(this))
        return kIOReturnExclusiveAccess;
    return kIOReturnSuccess;
}

IOReturn com_quor_driver_dodudaDeviceInfo00UserClient::closeUserClient() {
    if (provider_ == nullptr)
        return kIOReturnNotAttached;
    // Asks about this client in particular, so it cannot close the driver while another client
    // holds it.
    if (!provider_->isOpen(this))
        return kIOReturnNotOpen;
    provider_->close(this);
    return kIOReturnSuccess;
}

IOReturn com_quor_driver_dodudaDeviceInfo00UserClient::checkProviderOpen() const {
    if (provider_ == nullptr)
        return kIOReturnNotAttached;
    if (!provider_->isOpen(this))
        return kIOReturnNotOpen;
    return kIOReturnSuccess;
}
