#pragma once

#include "IORegistryEntry.h"
#include "IOReturn.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class IOUserClient;

// The process on whose behalf a user client works.
using task_t = std::uint32_t;

// A registry entry with a life: matched and started on a provider, opened by one client at
// a time, terminated when its provider goes or its last user leaves.
class IOService : public IORegistryEntry {
public:
    static const OSMetaClass gMetaClass;
    using UserClientFactory = std::function<std::shared_ptr<IOUserClient>()>;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // Whether this service takes the provider: itself or nothing; the score may be raised.
    virtual IOService* probe(IOService* provider, std::int32_t* score);
    virtual bool start(IOService* provider);
    virtual void stop(IOService* provider);

    // Exclusive: false while another client holds the service, or once it is inactive.
    // The holder opening again is no failure.
    virtual bool open(IOService* forClient, IOOptionBits options = 0);
    // Only the holder closes.
    virtual void close(IOService* forClient, IOOptionBits options = 0);
    // Whether the client holds the service; for no client, whether anybody does.
    virtual bool isOpen(const IOService* forClient = nullptr) const;

    virtual bool willTerminate(IOService* provider, IOOptionBits options);
    virtual bool didTerminate(IOService* provider, IOOptionBits options, bool* defer);
    // Terminates the clients below first, then stops and detaches this service. Only the
    // first call does anything.
    virtual bool terminate(IOOptionBits options = 0);
    bool isInactive() const { return inactive_.load(); }

    std::shared_ptr<IOService> getProvider() const;

    // Makes, starts and attaches the user client that the matching personality names.
    virtual IOReturn newUserClient(task_t owningTask, void* securityID, std::uint32_t type,
                                   std::shared_ptr<IOUserClient>* handler);
    void setUserClientFactory(UserClientFactory factory);

private:
    mutable std::mutex openMutex_;
    const IOService* openClient_ = nullptr;
    std::atomic<bool> inactive_{false};
    UserClientFactory userClientFactory_;
};
