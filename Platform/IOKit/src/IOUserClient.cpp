/*
 * Gives user clients their default behaviour: opening succeeds, closing terminates the client, and
 * a method call runs through a dispatch row. A subclass chooses the row for a selector and hands
 * it to externalMethod, which checks the counts, then the pointers, and then calls the row's
 * function.
 */
#include "IOUserClient.h"

const OSMetaClass IOUserClient::gMetaClass("IOUserClient", &IOService::gMetaClass);

bool IOUserClient::initWithTask(task_t, void*, std::uint32_t) {
    return true;
}

IOReturn IOUserClient::clientClose() {
    terminate();
    return kIOReturnSuccess;
}

IOReturn IOUserClient::clientDied() {
    return clientClose();
}

IOReturn IOUserClient::externalMethod(std::uint32_t, IOExternalMethodArguments* arguments,
                                      const IOExternalMethodDispatch* dispatch, OSObject* target,
                                      void* reference) {
    if (dispatch == nullptr || dispatch->function == nullptr)
        return kIOReturnUnsupported;
    // Sizes must match the row exactly, so the function can rely on them without its own checks.
    if (arguments == nullptr || arguments->scalarInputCount != dispatch->checkScalarInputCount ||
        arguments->structureInputSize != dispatch->checkStructureInputSize ||
        arguments->scalarOutputCount != dispatch->checkScalarOutputCount ||
        arguments->structureOutputSize != dispatch->checkStructureOutputSize)
        return kIOReturnBadArgument;
    // A null pointer is accepted where its count is zero.
    if ((arguments->scalarInputCount != 0 && arguments->scalarInput == nullptr) ||
        (arguments->structureInputSize != 0 && arguments->structureInput == nullptr) ||
        (arguments->scalarOutputCount != 0 && arguments->scalarOutput == nullptr) ||
        (arguments->structureOutputSize != 0 && arguments->structureOutput == nullptr))
        return kIOReturnBadArgument;
    // Without a target, the client itself becomes the target.
    return dispatch->function(target != nullptr ? target : this, reference, arguments);
}
