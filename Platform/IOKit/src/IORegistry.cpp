/*
 * Matches services to drivers. registerService attaches a service below its provider, creates a
 * driver from each matching personality, lets the drivers probe, and starts them from the highest
 * score down until one accepts. Drivers that lose are detached again, so at most one stays below
 * the service.
 */
#include "IORegistry.h"

#include <algorithm>

namespace {

// A personality without match properties fits any service of its provider class, because all_of is
// true for an empty range.
bool HoldsProperties(const IOService& service, const IOPersonality& personality) {
    return std::all_of(personality.matchProperties.begin(), personality.matchProperties.end(),
                       [&service](const auto& entry) {
                           const std::shared_ptr<OSObject> value = service.getProperty(entry.first);
                           return value != nullptr && value->isEqualTo(entry.second.get());
                       });
}

struct Candidate {
    std::shared_ptr<IOService> driver;
    std::int32_t score;
};

} // namespace

IORegistry::IORegistry() : root_(std::make_shared<IOService>()) {}

void IORegistry::addPersonality(IOPersonality personality) {
    std::lock_guard<std::mutex> lock(mutex_);
    personalities_.push_back(std::move(personality));
}

std::vector<IOPersonality> IORegistry::personalitiesFor(const IOService& service) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<IOPersonality> matching;
    for (const IOPersonality& personality : personalities_) {
        if (personality.makeDriver && service.conformsTo(personality.providerClass) &&
            HoldsProperties(service, personality))
            matching.push_back(personality);
    }
    // These are copies, so registerService can run makeDriver, probe and start without holding the
    // registry lock.
    return matching;
}

std::shared_ptr<IOService> IORegistry::registerService(const std::shared_ptr<IOService>& service,
                                                       const std::shared_ptr<IOService>& provider) {
    if (service == nullptr || !service->attach(provider))
        return nullptr;

    std::vector<Candidate> candidates;
    for (const IOPersonality& personality : personalitiesFor(*service)) {
        std::shared_ptr<IOService> driver = personality.makeDriver();
        if (driver == nullptr || !driver->attach(service))
            continue;
        driver->setProperty("CFBundleIdentifier", personality.bundleIdentifier.c_str());
        driver->setUserClientFactory(personality.makeUserClient);
        // The personality supplies the starting score and probe may change it through the pointer.
        // The result of probe serves only as yes or no.
        std::int32_t score = personality.probeScore;
        if (driver->probe(service.get(), &score) == nullptr) {
            driver->detach(service);
            continue;
        }
        candidates.push_back({std::move(driver), score});
    }
    // Stable sorting keeps ties in the order the personalities were added: scores 100, 500, 500
    // are tried as second, third, first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

    std::shared_ptr<IOService> started;
    for (const Candidate& candidate : candidates) {
        if (started == nullptr && candidate.driver->start(service.get()))
            started = candidate.driver;
        else
            candidate.driver->detach(service);
    }
    // Null can also mean that no driver started; the service then remains attached to its
    // provider.
    return started;
}
