/*
 * Maps integer handles to shared kernel objects and counts the references held through each
 * handle. Insert starts the count at one, Retain and Release move it, and Remove drops the entry
 * whatever its count. One mutex guards the table, and Find hands out a shared pointer, so an
 * object found stays alive even if its handle is released meanwhile.
 */
#include "IOKitHandles.h"

io_object_t IOKitHandleTable::Insert(std::shared_ptr<OSObject> object) {
    if (object == nullptr)
        return IO_OBJECT_NULL;
    std::lock_guard<std::mutex> lock(mutex_);
    // After the counter wraps, the loop steps over the null handle and handles still in use.
    do {
        ++last_;
    } while (last_ == IO_OBJECT_NULL || entries_.count(last_) != 0);
    entries_[last_] = {std::move(object), 1};
    return last_;
}

std::shared_ptr<OSObject> IOKitHandleTable::Find(io_object_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(handle);
    return found == entries_.end() ? nullptr : found->second.object;
}

bool IOKitHandleTable::Retain(io_object_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(handle);
    if (found == entries_.end())
        return false;
    ++found->second.references;
    return true;
}

bool IOKitHandleTable::Release(io_object_t handle) {
    // Declared before the lock so that it is destroyed after it: the object's destructor then runs
    // with the mutex free and may use the table itself.
    std::shared_ptr<OSObject> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(handle);
    if (found == entries_.end())
        return false;
    if (--found->second.references == 0) {
        dropped = std::move(found->second.object);
        entries_.erase(found);
    }
    return true;
}

std::shared_ptr<OSObject> IOKitHandleTable::Remove(io_object_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(handle);
    if (found == entries_.end())
        return nullptr;
    std::shared_ptr<OSObject> object = std::move(found->second.object);
    entries_.erase(found);
    return object;
}

IOKitHandleTable& IOKitHandles() {
    static auto* table = new IOKitHandleTable;
    return *table;
}
