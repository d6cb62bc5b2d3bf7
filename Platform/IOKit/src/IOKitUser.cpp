#include "IOKitUser.h"

#include "IOUserClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct HandleEntry {
    std::shared_ptr<OSObject> object;
    std::uint32_t references;
};

class HandleTable {
public:
    io_object_t Insert(std::shared_ptr<OSObject> object) {
        if (object == nullptr)
            return IO_OBJECT_NULL;
        std::lock_guard<std::mutex> lock(mutex_);
        do {
            ++last_;
        } while (last_ == IO_OBJECT_NULL || entries_.count(last_) != 0);
        entries_[last_] = {std::move(object), 1};
        return last_;
    }

    std::shared_ptr<OSObject> Find(io_object_t handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(handle);
        return found == entries_.end() ? nullptr : found->second.object;
    }

    bool Retain(io_object_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(handle);
        if (found == entries_.end())
            return false;
        ++found->second.references;
        return true;
    }

    // Drops the object after the lock: it may be the last reference.
    bool Release(io_object_t handle) {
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

    std::shared_ptr<OSObject> Remove(io_object_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(handle);
        if (found == entries_.end())
            return nullptr;
        std::shared_ptr<OSObject> object = std::move(found->second.object);
        entries_.erase(found);
        return object;
    }

private:
    mutable std::mutex mutex_;
    std::map<io_object_t, HandleEntry> entries_;
    io_object_t last_ = IO_OBJECT_NULL;
};

// Never destroyed: handles may still be used by threads at process exit.
HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

template <class T>
std::shared_ptr<T> FindAs(io_object_t handle) {
    return std::dynamic_pointer_cast<T>(Handles().Find(handle));
}

} // namespace

io_object_t IOObjectHandleFor(std::shared_ptr<OSObject> object) {
    return Handles().Insert(std::move(object));
}

kern_return_t IOObjectRetain(io_object_t object) {
    return Handles().Retain(object) ? kIOReturnSuccess : kIOReturnBadArgument;
}

kern_return_t IOObjectRelease(io_object_t object) {
    return Handles().Release(object) ? kIOReturnSuccess : kIOReturnBadArgument;
}

task_t mach_task_self() {
    return static_cast<task_t>(getpid());
}

kern_return_t IOServiceOpen(io_service_t service, task_t owningTask, std::uint32_t type,
                            io_connect_t* connect) {
    if (connect == nullptr)
        return kIOReturnBadArgument;
    *connect = IO_OBJECT_NULL;
    const auto target = FindAs<IOService>(service);
    if (target == nullptr)
        return kIOReturnBadArgument;
    std::shared_ptr<IOUserClient> client;
    const IOReturn result = target->newUserClient(owningTask, nullptr, type, &client);
    if (result != kIOReturnSuccess)
        return result;
    *connect = Handles().Insert(std::move(client));
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect) {
    if (FindAs<IOUserClient>(connect) == nullptr)
        return kIOReturnBadArgument;
    const auto client = std::dynamic_pointer_cast<IOUserClient>(Handles().Remove(connect));
    if (client == nullptr)
        return kIOReturnBadArgument;
    return client->clientClose();
}

kern_return_t IOConnectCallMethod(io_connect_t connection, std::uint32_t selector,
                                  const std::uint64_t* input, std::uint32_t inputCnt,
                                  const void* inputStruct, std::size_t inputStructCnt,
                                  std::uint64_t* output, std::uint32_t* outputCnt,
                                  void* outputStruct, std::size_t* outputStructCnt) {
    const std::uint32_t scalarRoom = outputCnt != nullptr ? *outputCnt : 0;
    const std::size_t structureRoom = outputStructCnt != nullptr ? *outputStructCnt : 0;
    if ((inputCnt != 0 && input == nullptr) || (inputStructCnt != 0 && inputStruct == nullptr) ||
        (scalarRoom != 0 && output == nullptr) || (structureRoom != 0 && outputStruct == nullptr) ||
        inputStructCnt > kIOConnectMaxStructureSize || structureRoom > kIOConnectMaxStructureSize)
        return kIOReturnBadArgument;
    const auto client = FindAs<IOUserClient>(connection);
    if (client == nullptr)
        return kIOReturnBadArgument;

    const std::vector<std::uint64_t> scalarsIn(input, input + inputCnt);
    const auto* structBytes = static_cast<const std::uint8_t*>(inputStruct);
    const std::vector<std::uint8_t> structureIn(structBytes, structBytes + inputStructCnt);
    std::vector<std::uint64_t> scalarsOut(scalarRoom);
    std::vector<std::uint8_t> structureOut(structureRoom);

    IOExternalMethodArguments arguments;
    arguments.scalarInput = scalarsIn.data();
    arguments.scalarInputCount = inputCnt;
    arguments.structureInput = structureIn.data();
    arguments.structureInputSize = static_cast<std::uint32_t>(structureIn.size());
    arguments.scalarOutput = scalarsOut.data();
    arguments.scalarOutputCount = scalarRoom;
    arguments.structureOutput = structureOut.data();
    arguments.structureOutputSize = static_cast<std::uint32_t>(structureRoom);
    const IOReturn result = client->externalMethod(selector, &arguments, nullptr, nullptr, nullptr);

    const std::uint32_t scalarsWritten = std::min(arguments.scalarOutputCount, scalarRoom);
    std::copy_n(scalarsOut.begin(), scalarsWritten, output);
    if (outputCnt != nullptr)
        *outputCnt = scalarsWritten;
    const std::size_t bytesWritten =
        std::min<std::size_t>(arguments.structureOutputSize, structureRoom);
    if (bytesWritten != 0)
        std::memcpy(outputStruct, structureOut.data(), bytesWritten);
    if (outputStructCnt != nullptr)
        *outputStructCnt = bytesWritten;
    return result;
}
