#pragma once

#include "OSObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One entry of the registry's service plane: a class, named properties, one provider above
// it and its clients below it. An entry holds its clients; a client only refers to its
// provider, so a branch lives as long as the entry above it keeps it attached.
class IORegistryEntry : public OSObject {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    void setProperty(const std::string& key, std::shared_ptr<OSObject> value);
    void setProperty(const std::string& key, const char* text);
    void setProperty(const std::string& key, std::uint64_t number, unsigned numberOfBits);
    void removeProperty(const std::string& key);
    // Nothing when the key is not set.
    std::shared_ptr<OSObject> getProperty(const std::string& key) const;

    // Puts this entry below the provider; false when it already has one.
    bool attach(const std::shared_ptr<IORegistryEntry>& provider);
    void detach(const std::shared_ptr<IORegistryEntry>& provider);

    std::shared_ptr<IORegistryEntry> getParentEntry() const;
    std::vector<std::shared_ptr<IORegistryEntry>> getChildEntries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<OSObject>> properties_;
    std::weak_ptr<IORegistryEntry> parent_;
    std::vector<std::shared_ptr<IORegistryEntry>> children_;
};
