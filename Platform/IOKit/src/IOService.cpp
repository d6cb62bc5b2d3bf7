/*
 * Supplies the default life cycle of a service: probe and start accept, open grants exclusive use
 * to one client, and terminate takes down the whole subtree. The inactive flag is set once, and
 * from then on open, start below this service and newUserClient are refused. openMutex_ guards
 * both the open client and the user client factory.
 */
#include "IOService.h"

#include "IOUserClient.h"

const OSMetaClass IOService::gMetaClass("IOService", &IORegistryEntry::gMetaClass);

IOService* IOService::probe(IOService*, std::int32_t*) {
    return this;
}

bool IOService::start(IOService* provider) {
    return provider != nullptr && !provider->isInactive();
}

void IOService::stop(IOService*) {}

bool IOService::open(IOService* forClient, IOOptionBits) {
    if (forClient == nullptr || isInactive())
        return false;
    std::lock_guard<std::mutex> lock(openMutex_);
    // Opening again by the client that already holds the service succeeds, but opens are not
    // counted: a single close releases it.
    if (openClient_ != nullptr && openClient_ != forClient)
        return false;
    openClient_ = forClient;
    return true;
}

void IOService::close(IOService* forClient, IOOptionBits) {
    std::lock_guard<std::mutex> lock(openMutex_);
    if (openClient_ == forClient)
        openClient_ = nullptr;
}

bool IOService::isOpen(const IOService* forClient) const {
    std::lock_guard<std::mutex> lock(openMutex_);
    // A null client asks whether anyone has the service open.
    return forClient == nullptr ? openClient_ != nullptr : openClient_ == forClient;
}

bool IOService::willTerminate(IOService*, IOOptionBits) {
    return true;
}

bool IOService::didTerminate(IOService*, IOOptionBits, bool* defer) {
    if (defer != nullptr)
        *defer = false;
    return true;
}

bool IOService::terminate(IOOptionBits options) {
    // The exchange lets just one caller do the teardown; others return true at once, possibly
    // before it has finished.
    if (inactive_.exchange(true))
        return true;
    // Kept alive until the end: the provider may hold the last reference.
    const auto self = shared_from_this();
    // Children go first, so a driver stops while its provider is still attached above it.
    for (const auto& child : getChildEntries()) {
        if (auto* service = dynamic_cast<IOService*>(child.get()))
            service->terminate(options);
    }
    const std::shared_ptr<IOService> provider = getProvider();
    willTerminate(provider.get(), options);
    bool defer = false;
    didTerminate(provider.get(), options, &defer);
    stop(provider.get());
    // Comes last because getProvider reads the parent link, which stop and the terminate hooks may
    // still need.
    detach(provider);
    return true;
}

std::shared_ptr<IOService> IOService::getProvider() const {
    return std::dynamic_pointer_cast<IOService>(getParentEntry());
}

IOReturn IOService::newUserClient(task_t owningTask, void* securityID, std::uint32_t type,
                                  std::shared_ptr<IOUserClient>* handler) {
    if (handler == nullptr)
        return kIOReturnBadArgument;
    if (isInactive())
        return kIOReturnNotAttached;
    UserClientFactory factory;
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        // Copied so that the factory runs without openMutex_ and may itself call methods that take
        // it.
        factory = userClientFactory_;
    }
    if (!factory)
        return kIOReturnUnsupported;
    std::shared_ptr<IOUserClient> client = factory();
    if (client == nullptr || !client->initWithTask(owningTask, securityID, type))
        return kIOReturnNoMemory;
    auto self = std::static_pointer_cast<IOService>(shared_from_this());
    if (!client->attach(self))
        return kIOReturnError;
    if (!client->start(this)) {
        // Undoes the attach; otherwise this service would keep the rejected client as a child. The
        // handler is written only after start succeeds.
        client->detach(self);
        return kIOReturnUnsupported;
    }
    *handler = std::move(client);
    return kIOReturnSuccess;
}

void IOService::setUserClientFactory(UserClientFactory factory) {
    std::lock_guard<std::mutex> lock(openMutex_);
    userClientFactory_ = std::move(factory);
}
