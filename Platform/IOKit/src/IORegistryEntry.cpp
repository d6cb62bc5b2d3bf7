/*
 * Implements the nodes of the registry tree, each with a property table and links to its parent
 * and children. A parent holds its children strongly, while a child only observes its parent, so
 * the links form no ownership cycle. Each entry guards its own state with its own mutex; attach
 * and detach lock the child first and release it before locking the provider, so the two locks are
 * never held together.
 */
#include "IORegistryEntry.h"

#include <algorithm>

const OSMetaClass IORegistryEntry::gMetaClass("IORegistryEntry", &OSObject::gMetaClass);

void IORegistryEntry::setProperty(const std::string& key, std::shared_ptr<OSObject> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_[key] = std::move(value);
}

void IORegistryEntry::setProperty(const std::string& key, const char* text) {
    setProperty(key, OSString::withCString(text));
}

void IORegistryEntry::setProperty(const std::string& key, std::uint64_t number,
                                  unsigned numberOfBits) {
    setProperty(key, OSNumber::withNumber(number, numberOfBits));
}

void IORegistryEntry::removeProperty(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_.erase(key);
}

std::shared_ptr<OSObject> IORegistryEntry::getProperty(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(key);
    // The caller shares ownership, so the value outlives a later removeProperty.
    return found == properties_.end() ? nullptr : found->second;
}

bool IORegistryEntry::attach(const std::shared_ptr<IORegistryEntry>& provider) {
    if (provider == nullptr || provider.get() == this)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An entry has one parent at a time, but a parent that has been destroyed no longer counts
        // and a new attach succeeds.
        if (parent_.lock() != nullptr)
            return false;
        parent_ = provider;
    }
    auto self = std::static_pointer_cast<IORegistryEntry>(shared_from_this());
    std::lock_guard<std::mutex> lock(provider->mutex_);
    provider->children_.push_back(std::move(self));
    return true;
}

void IORegistryEntry::detach(const std::shared_ptr<IORegistryEntry>& provider) {
    if (provider == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Detaching from anything but the current parent changes nothing, which also makes a
        // second detach harmless.
        if (parent_.lock() != provider)
            return;
        parent_.reset();
    }
    // The provider may hold the last reference: it is dropped after the provider's lock.
    std::shared_ptr<IORegistryEntry> removed;
    std::lock_guard<std::mutex> lock(provider->mutex_);
    auto& children = provider->children_;
    const auto found = std::find_if(children.begin(), children.end(),
                                    [this](const auto& child) { return child.get() == this; });
    if (found != children.end()) {
        // Locals are destroyed in reverse order, so removed, declared before the lock, outlives
        // it.
        removed = std::move(*found);
        children.erase(found);
    }
}

std::shared_ptr<IORegistryEntry> IORegistryEntry::getParentEntry() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parent_.lock();
}

std::vector<std::shared_ptr<IORegistryEntry>> IORegistryEntry::getChildEntries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Handing out a copy lets IOService::terminate walk the children while they detach themselves
    // from this list.
    return children_;
}
