#pragma once

#include "IOService.h"
#include "OSObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What a driver bundle tells the registry about one of its drivers: which providers it
// may be tried on, how strongly, how to make it, and which user client it opens.
struct IOPersonality {
    std::string bundleIdentifier;
    std::string providerClass;
    // Properties the provider must hold with equal values.
    std::vector<std::pair<std::string, std::shared_ptr<OSObject>>> matchProperties;
    std::int32_t probeScore = 0;
    std::function<std::shared_ptr<IOService>()> makeDriver;
    // Empty when the driver opens no user client.
    IOService::UserClientFactory makeUserClient;
};

// The in-process registry: a root, the personalities of the loaded driver bundles, and the
// matching that puts a driver on each service registered below the root.
class IORegistry {
public:
    IORegistry();

    std::shared_ptr<IOService> getRoot() const { return root_; }
    void addPersonality(IOPersonality personality);

    // Attaches the service below the provider, then tries every personality whose provider
    // class and properties it matches: each candidate is attached and probed, and the one
    // with the highest score that starts stays. Returns it, or nothing when none did.
    std::shared_ptr<IOService> registerService(const std::shared_ptr<IOService>& service,
                                               const std::shared_ptr<IOService>& provider);

private:
    std::vector<IOPersonality> personalitiesFor(const IOService& service) const;

    const std::shared_ptr<IOService> root_;
    mutable std::mutex mutex_;
    std::vector<IOPersonality> personalities_;
};
