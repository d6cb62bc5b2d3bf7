#pragma once

#include "IOKitUser.h"

#include <memory>
#include <string>

// The process's view of the registry: services matched by class, iterators over them and
// over the entries below one, and property values, which come back as copies.
using io_iterator_t = io_object_t;
using io_registry_entry_t = io_object_t;
using mach_port_t = std::uint32_t;
using IOOptionBits = std::uint32_t;

constexpr mach_port_t kIOMainPortDefault = 0;
constexpr const char* kIOServicePlane = "IOService";
constexpr IOOptionBits kIORegistryIterateRecursively = 0x00000001;

// What to match: the services of one class (or of a class derived from it).
struct IOMatchingDictionary {
    std::string className;
};

std::shared_ptr<IOMatchingDictionary> IOServiceMatching(const char* className);

// An iterator over the matching services, in registry order (depth first from the root),
// after the USB devices have been brought up to date with the bus. The matching dictionary
// is consumed.
kern_return_t IOServiceGetMatchingServices(mach_port_t mainPort,
                                           std::shared_ptr<IOMatchingDictionary> matching,
                                           io_iterator_t* existing);
// The next object, with a handle of its own that the caller releases; IO_OBJECT_NULL at
// the end.
io_object_t IOIteratorNext(io_iterator_t iterator);
// Iterators here hold what they found when they were made, so they stay valid.
bool IOIteratorIsValid(io_iterator_t iterator);
void IOIteratorReset(io_iterator_t iterator);

// The entries below `entry` in the plane, in registry order: its children, and with
// kIORegistryIterateRecursively everything below them too.
kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                            IOOptionBits options, io_iterator_t* iterator);
bool IOObjectConformsTo(io_object_t object, const char* className);

// A copy of the property of the entry, or with kIORegistryIterateRecursively of the first
// entry below it (depth first) that has it; nothing when none has it.
std::shared_ptr<OSObject> IORegistryEntrySearchCFProperty(io_registry_entry_t entry,
                                                          const char* plane, const char* key,
                                                          IOOptionBits options);
