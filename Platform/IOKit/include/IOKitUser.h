#pragma once

#include "IOReturn.h"
#include "IOService.h"
#include "OSObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The process's side of the registry: kernel objects are reached only through numbered,
// reference-counted handles, and a call into a user client moves copies of the caller's
// scalars and structures, never its pointers.
using io_object_t = std::uint32_t;
using io_service_t = io_object_t;
using io_connect_t = io_object_t;
using kern_return_t = IOReturn;

constexpr io_object_t IO_OBJECT_NULL = 0;
// Structures larger than this do not travel in a call.
constexpr std::size_t kIOConnectMaxStructureSize = 4096;

// A new handle, counted once, for an object the registry hands to the process.
io_object_t IOObjectHandleFor(std::shared_ptr<OSObject> object);
// Each retain is matched by a release; the last release forgets the handle. An unknown
// handle: kIOReturnBadArgument.
kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);

task_t mach_task_self();

// Opens a connection of the given type to the service's user client.
kern_return_t IOServiceOpen(io_service_t service, task_t owningTask, std::uint32_t type,
                            io_connect_t* connect);
// Closes the connection (the user client is told) and forgets its handle.
kern_return_t IOServiceClose(io_connect_t connect);

// Calls one external method. The output counts and sizes give the room behind the output
// pointers and come back as what the method wrote.
kern_return_t IOConnectCallMethod(io_connect_t connection, std::uint32_t selector,
                                  const std::uint64_t* input, std::uint32_t inputCnt,
                                  const void* inputStruct, std::size_t inputStructCnt,
                                  std::uint64_t* output, std::uint32_t* outputCnt,
                                  void* outputStruct, std::size_t* outputStructCnt);

// The call with scalars only, and the call with structures only.
kern_return_t IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                        const std::uint64_t* input, std::uint32_t inputCnt,
                                        std::uint64_t* output, std::uint32_t* outputCnt);
kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                        const void* inputStruct, std::size_t inputStructCnt,
                                        void* outputStruct, std::size_t* outputStructCnt);
