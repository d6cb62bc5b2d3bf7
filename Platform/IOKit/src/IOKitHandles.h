#pragma once

#include "IOKitUser.h"

#include <map>
#include <memory>
#include <mutex>

// The process's table of object handles: each names one kernel object with a count of the
// references the process holds on it.
class IOKitHandleTable {
public:
    io_object_t Insert(std::shared_ptr<OSObject> object);
    std::shared_ptr<OSObject> Find(io_object_t handle) const;
    bool Retain(io_object_t handle);
    // Drops the object after the lock: it may be the last reference.
    bool Release(io_object_t handle);
    std::shared_ptr<OSObject> Remove(io_object_t handle);

private:
    struct Entry {
        std::shared_ptr<OSObject> object;
        std::uint32_t references;
    };

    mutable std::mutex mutex_;
    std::map<io_object_t, Entry> entries_;
    io_object_t last_ = IO_OBJECT_NULL;
};

// Never destroyed: handles may still be used by threads at process exit.
IOKitHandleTable& IOKitHandles();

template <class T>
std::shared_ptr<T> IOKitHandleObject(io_object_t handle) {
    return std::dynamic_pointer_cast<T>(IOKitHandles().Find(handle));
}
