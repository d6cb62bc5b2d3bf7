#pragma once

#include "IOService.h"

#include <cstdint>

// What one external-method call hands to the kernel: copies of the caller's scalars and
// structure bytes, and room for the answers. The output counts and sizes come in as the
// room the caller gave and go back as what the method wrote.
struct IOExternalMethodArguments {
    const std::uint64_t* scalarInput = nullptr;
    std::uint32_t scalarInputCount = 0;
    const void* structureInput = nullptr;
    std::uint32_t structureInputSize = 0;
    std::uint64_t* scalarOutput = nullptr;
    std::uint32_t scalarOutputCount = 0;
    void* structureOutput = nullptr;
    std::uint32_t structureOutputSize = 0;
};

using IOExternalMethodAction = IOReturn (*)(OSObject* target, void* reference,
                                            IOExternalMethodArguments* arguments);

// One row of a user client's method table; the counts and sizes must match exactly.
struct IOExternalMethodDispatch {
    IOExternalMethodAction function;
    std::uint32_t checkScalarInputCount;
    std::uint32_t checkStructureInputSize;
    std::uint32_t checkScalarOutputCount;
    std::uint32_t checkStructureOutputSize;
};

// The kernel end of a connection that a process opened on a service.
class IOUserClient : public IOService {
public:
    static const OSMetaClass gMetaClass;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    virtual bool initWithTask(task_t owningTask, void* securityID, std::uint32_t type);
    // The process closed the connection.
    virtual IOReturn clientClose();
    // The process ended without closing it: closed as if it had.
    virtual IOReturn clientDied();

    // Checks the arguments against the row exactly and calls its function on the target
    // (this client when none is given). No row: kIOReturnUnsupported; a count or size
    // other than the row's: kIOReturnBadArgument, before anything runs.
    virtual IOReturn externalMethod(std::uint32_t selector, IOExternalMethodArguments* arguments,
                                    const IOExternalMethodDispatch* dispatch, OSObject* target,
                                    void* reference);
};
