/*
 * Lets user code search the registry: find services by class, walk the entries below an entry and
 * look up properties. Lookups gather their hits into a vector first and wrap it in an IOIterator,
 * which is itself a kernel object behind a handle. An iterator is therefore a snapshot that later
 * registry changes do not alter, and it keeps its entries alive until it is destroyed.
 * IOIteratorNext then turns the entries into handles one by one.
 */
#include "IOKitUserRegistry.h"

#include "IOKitHandles.h"
#include "IOKitSystem.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The entries an iterator found, handed out one at a time.
class IOIterator final : public OSObject {
public:
    explicit IOIterator(std::vector<std::shared_ptr<IORegistryEntry>> entries)
        : entries_(std::move(entries)) {}

    // Gives nullptr once the list is used up, and keeps doing so until Reset. The mutex lets
    // threads share an iterator without receiving the same entry twice.
    std::shared_ptr<IORegistryEntry> Next() {
        std::lock_guard<std::mutex> lock(mutex_);
        return next_ < entries_.size() ? entries_[next_++] : nullptr;
    }
    // Rewinds over the same stored entries; the registry is not searched again.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = 0;
    }

private:
    std::mutex mutex_;
    const std::vector<std::shared_ptr<IORegistryEntry>> entries_;
    std::size_t next_ = 0;
};

// Appends in depth-first order, a parent ahead of its children. The starting entry itself is not
// included.
void CollectBelow(const IORegistryEntry& entry, bool recursive,
                  std::vector<std::shared_ptr<IORegistryEntry>>& found) {
    for (const auto& child : entry.getChildEntries()) {
        found.push_back(child);
        if (recursive)
            CollectBelow(*child, recursive, found);
    }
}

bool IsServicePlane(const char* plane) {
    return plane != nullptr && std::strcmp(plane, kIOServicePlane) == 0;
}

// Callers receive their own object and not the one held by the registry. Kinds other than strings
// and numbers give nullptr, which Search takes as the property being absent.
std::shared_ptr<OSObject> CopyOf(const std::shared_ptr<OSObject>& value) {
    if (const auto* text = dynamic_cast<const OSString*>(value.get()))
        return std::make_shared<OSString>(text->getCStringNoCopy());
    if (const auto* number = dynamic_cast<const OSNumber*>(value.get()))
        return OSNumber::withNumber(number->unsigned64BitValue(), number->numberOfBits());
    return nullptr;
}

// The entry's own property wins over those below it; among descendants the first hit in
// depth-first order is returned.
std::shared_ptr<OSObject> Search(const IORegistryEntry& entry, const std::string& key,
                                 bool recursive) {
    if (auto value = CopyOf(entry.getProperty(key)))
        return value;
    if (!recursive)
        return nullptr;
    for (const auto& child : entry.getChildEntries()) {
        if (auto value = Search(*child, key, recursive))
            return value;
    }
    return nullptr;
}

io_iterator_t IteratorHandle(std::vector<std::shared_ptr<IORegistryEntry>> entries) {
    return IOObjectHandleFor(std::make_shared<IOIterator>(std::move(entries)));
}

} // namespace

std::shared_ptr<IOMatchingDictionary> IOServiceMatching(const char* className) {
    if (className == nullptr)
        return nullptr;
    return std::make_shared<IOMatchingDictionary>(IOMatchingDictionary{className});
}

// A service matches if its class is the named one or derives from it, and inactive services are
// left out. Finding nothing is still a success: the caller gets an iterator that is empty.
kern_return_t IOServiceGetMatchingServices(mach_port_t,
                                           std::shared_ptr<IOMatchingDictionary> matching,
                                           io_iterator_t* existing) {
    if (existing == nullptr)
        return kIOReturnBadArgument;
    *existing = IO_OBJECT_NULL;
    if (matching == nullptr)
        return kIOReturnBadArgument;
    const std::shared_ptr<IOKitSystem> system = IOKitSystem::Current();
    // Synchronizes the USB devices before the walk, so that the registry searched below reflects
    // the bus at the time of the call.
    system->PublishUsbDevices();
    std::vector<std::shared_ptr<IORegistryEntry>> everything;
    CollectBelow(*system->Registry().getRoot(), true, everything);
    std::vector<std::shared_ptr<IORegistryEntry>> services;
    for (auto& entry : everything) {
        const auto* service = dynamic_cast<const IOService*>(entry.get());
        // The entry is moved out of the first list, so all tests on the service must come before
        // the push.
        if (service != nullptr && !service->isInactive() &&
            service->conformsTo(matching->className))
            services.push_back(std::move(entry));
    }
    *existing = IteratorHandle(std::move(services));
    return *existing == IO_OBJECT_NULL ? kIOReturnNoMemory : kIOReturnSuccess;
}

// Every entry returned comes with a fresh handle that the caller must release, even if the same
// object was handed out before. IO_OBJECT_NULL means either the end of the list or a bad iterator;
// IOIteratorIsValid tells the two apart.
io_object_t IOIteratorNext(io_iterator_t iterator) {
    const auto found = IOKitHandleObject<IOIterator>(iterator);
    if (found == nullptr)
        return IO_OBJECT_NULL;
    return IOObjectHandleFor(found->Next());
}

// Confirms that the handle names an iterator; it does not detect changes in the registry since the
// iterator was made.
bool IOIteratorIsValid(io_iterator_t iterator) {
    return IOKitHandleObject<IOIterator>(iterator) != nullptr;
}

void IOIteratorReset(io_iterator_t iterator) {
    if (const auto found = IOKitHandleObject<IOIterator>(iterator))
        found->Reset();
}

// Without the recursive option the iterator covers the direct children alone. Planes other than
// the service plane are refused.
kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                            IOOptionBits options, io_iterator_t* iterator) {
    if (iterator == nullptr)
        return kIOReturnBadArgument;
    *iterator = IO_OBJECT_NULL;
    const auto root = IOKitHandleObject<IORegistryEntry>(entry);
    if (root == nullptr || !IsServicePlane(plane))
        return kIOReturnBadArgument;
    std::vector<std::shared_ptr<IORegistryEntry>> below;
    CollectBelow(*root, (options & kIORegistryIterateRecursively) != 0, below);
    *iterator = IteratorHandle(std::move(below));
    return *iterator == IO_OBJECT_NULL ? kIOReturnNoMemory : kIOReturnSuccess;
}

bool IOObjectConformsTo(io_object_t object, const char* className) {
    const auto found = IOKitHandles().Find(object);
    return found != nullptr && className != nullptr && found->conformsTo(className);
}

// A null result covers bad arguments as well as a missing property. Without the recursive option
// just the entry itself is examined.
std::shared_ptr<OSObject> IORegistryEntrySearchCFProperty(io_registry_entry_t entry,
                                                          const char* plane, const char* key,
                                                          IOOptionBits options) {
    const auto root = IOKitHandleObject<IORegistryEntry>(entry);
    if (root == nullptr || key == nullptr || !IsServicePlane(plane))
        return nullptr;
    return Search(*root, key, (options & kIORegistryIterateRecursively) != 0);
}
