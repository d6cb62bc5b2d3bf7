/*
 * Implements the handle-based calls through which user code retains and releases objects, opens
 * services and invokes their methods. Handles are resolved through the shared handle table with a
 * type check, so an unknown handle and one of the wrong kind are both a bad argument.
 * IOServiceOpen yields a connection handle, IOConnectCallMethod uses it, and IOServiceClose ends
 * it. The scalar and structure calls are thin forms of IOConnectCallMethod.
 */
#include "IOKitUser.h"

#include "IOKitHandles.h"
#include "IOUserClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The new handle carries one reference, which the receiver has to release. A null object gives
// IO_OBJECT_NULL.
io_object_t IOObjectHandleFor(std::shared_ptr<OSObject> object) {
    return IOKitHandles().Insert(std::move(object));
}

kern_return_t IOObjectRetain(io_object_t object) {
    return IOKitHandles().Retain(object) ? kIOReturnSuccess : kIOReturnBadArgument;
}

kern_return_t IOObjectRelease(io_object_t object) {
    return IOKitHandles().Release(object) ? kIOReturnSuccess : kIOReturnBadArgument;
}

// The process id stands in for a task port.
task_t mach_task_self() {
    return static_cast<task_t>(getpid());
}

// The output handle is cleared before the service is looked up, so after a later failure the
// caller holds IO_OBJECT_NULL and not a stale value.
kern_return_t IOServiceOpen(io_service_t service, task_t owningTask, std::uint32_t type,
                            io_connect_t* connect) {
    if (connect == nullptr)
        return kIOReturnBadArgument;
    *connect = IO_OBJECT_NULL;
    const auto target = IOKitHandleObject<IOService>(service);
    if (target == nullptr)
        return kIOReturnBadArgument;
    std::shared_ptr<IOUserClient> client;
    const IOReturn result = target->newUserClient(owningTask, nullptr, type, &client);
    if (result != kIOReturnSuccess)
        return result;
    *connect = IOKitHandles().Insert(std::move(client));
    return kIOReturnSuccess;
}

// The type is checked before the removal, so passing some other object's handle leaves that handle
// intact. The handle goes away regardless of its reference count, and also when clientClose
// reports an error.
kern_return_t IOServiceClose(io_connect_t connect) {
    if (IOKitHandleObject<IOUserClient>(connect) == nullptr)
        return kIOReturnBadArgument;
    // Another thread may have closed the connection since the check above. Remove gives the object
    // to one caller, so clientClose runs once per handle and the loser gets a bad argument.
    const auto client = std::dynamic_pointer_cast<IOUserClient>(IOKitHandles().Remove(connect));
    if (client == nullptr)
        return kIOReturnBadArgument;
    return client->clientClose();
}

// The output counts work both ways: on entry they give the room in the caller's buffers, on return
// what was written. A null count pointer means no room. Calls rejected for their arguments leave
// the counts untouched; once the method has run, outputs and counts are stored even if it returned
// an error.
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
    const auto client = IOKitHandleObject<IOUserClient>(connection);
    if (client == nullptr)
        return kIOReturnBadArgument;

    // The method works on copies of the input and on temporary output vectors, so the caller's own
    // buffers are not exposed to it. Null inputs are fine here, as their counts were checked to be
    // zero.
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

    // The method may have changed the count in the arguments, so it is capped by the room given:
    // with room for 2 scalars and a reported count of 5, 2 are copied. The structure size below is
    // treated the same way.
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

kern_return_t IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                        const std::uint64_t* input, std::uint32_t inputCnt,
                                        std::uint64_t* output, std::uint32_t* outputCnt) {
    return IOConnectCallMethod(connection, selector, input, inputCnt, nullptr, 0, output, outputCnt,
                               nullptr, nullptr);
}

kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                        const void* inputStruct, std::size_t inputStructCnt,
                                        void* outputStruct, std::size_t* outputStructCnt) {
    return IOConnectCallMethod(connection, selector, nullptr, 0, inputStruct, inputStructCnt,
                               nullptr, nullptr, outputStruct, outputStructCnt);
}
