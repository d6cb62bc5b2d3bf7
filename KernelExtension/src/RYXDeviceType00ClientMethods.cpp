// The method table and its dispatchers: each checks and unpacks the external-method
// arguments, calls the client's operation and packs its answer.

#include "RYXDeviceType00Client.h"

#include "StagingBufferTable.h"

#include <cstring>

using Client = com_quor_driver_dodudaDeviceInfo00UserClient;

namespace {

// The cast gives null both for a null target and for an object of another class, so the one null
// check in each dispatcher covers both cases.
Client* Self(OSObject* target) {
    return dynamic_cast<Client*>(target);
}

// Asks for the exact size of T, not at least that much. Input copies sizeof(T) bytes without a
// check of its own, so it may run only after this has returned true.
template <class T>
bool HasInput(const IOExternalMethodArguments* arguments) {
    return arguments != nullptr && arguments->structureInput != nullptr &&
           arguments->structureInputSize == sizeof(T);
}

// The same exact-size rule for the answer: CurrentOutput reads, and Output writes, sizeof(T) bytes
// at this pointer without looking at the size again.
template <class T>
bool HasOutput(const IOExternalMethodArguments* arguments) {
    return arguments != nullptr && arguments->structureOutput != nullptr &&
           arguments->structureOutputSize == sizeof(T);
}

// The caller's bytes are copied before they are read: they need not be aligned.
template <class T>
T Input(const IOExternalMethodArguments* arguments) {
    T value;
    std::memcpy(&value, arguments->structureInput, sizeof value);
    return value;
}

// Needs HasOutput<T> to have passed for the same T, because the copy length comes from the type
// and not from the arguments.
template <class T>
void Output(IOExternalMethodArguments* arguments, const T& value) {
    std::memcpy(arguments->structureOutput, &value, sizeof value);
    arguments->structureOutputSize = sizeof value;
}

// Starts from the caller's output bytes so that what an operation leaves alone stays.
template <class T>
T CurrentOutput(const IOExternalMethodArguments* arguments) {
    T value;
    std::memcpy(&value, arguments->structureOutput, sizeof value);
    return value;
}

// The selectors that take a structure and answer with another one of fixed size.
template <class In, class Out, IOReturn (Client::*Operation)(const In*, Out*)>
IOReturn InOut(OSObject* target, IOExternalMethodArguments* arguments) {
    // Operation is a template argument, so the In and Out types pick the matching overload where a
    // name such as execSCSI has several. A new structure pair needs its own overload in the
    // client, not a new dispatcher body.
    Client* client = Self(target);
    if (client == nullptr || !HasInput<In>(arguments) || !HasOutput<Out>(arguments))
        return kQUORReturnBadArgument;
    // Both structures are copied to locals before the operation starts, so it never works on the
    // caller's memory directly, and writing the answer cannot disturb the input it is still
    // reading.
    const In in = Input<In>(arguments);
    Out out = CurrentOutput<Out>(arguments);
    const IOReturn result = (client->*Operation)(&in, &out);
    // Copied back whatever the result is: a failed command still hands over the bytes that the
    // operation put in out, next to the error code.
    Output(arguments, out);
    return result;
}

template <class In, IOReturn (Client::*Operation)(const In*)>
IOReturn InOnly(OSObject* target, IOExternalMethodArguments* arguments) {
    Client* client = Self(target);
    // Checks the input only. The two selectors that come through here also list an output
    // structure in sMethods, but nothing is written to it; their whole answer is the return code.
    if (client == nullptr || !HasInput<In>(arguments))
        return kQUORReturnBadArgument;
    const In in = Input<In>(arguments);
    return (client->*Operation)(&in);
}

} // namespace

// The position in this table is the selector number, so entries must keep their order:
// sOpenUserClient is 0, sExecScsiVexa is 11 and sFillDataK2A is 14. Each row gives the function,
// then the scalar input count, structure input size, scalar output count and structure output
// size. The sizes must name the same types as the dispatcher's own checks, or a call that passes
// one test fails the other.
const IOExternalMethodDispatch Client::sMethods[kQUORNumberOfMethods] = {
    {&Client::sOpenUserClient, 0, 0, 0, 0},
    {&Client::sCloseUserClient, 0, 0, 0, 0},
    {&Client::sExecSCSI_OldCompatible, 0, sizeof(SCSI_COMMAND_DESC), 0, sizeof(SCSI_COMMAND_DATA)},
    {&Client::sExecSendData, 0, sizeof(SCSI_COMMAND_DESC_SENDDATA), 0, sizeof(SCSI_COMMAND_DATA)},
    {&Client::sPrepareMemoryBlock, 0, sizeof(SCSI_MEMORY_BLOCK), 0, sizeof(SCSI_COMMAND_DATA)},
    {&Client::sFillData, 0, sizeof(SCSI_FILL_DATA), 0, sizeof(SCSI_COMMAND_DATA)},
    {&Client::sSendMemoryBlock, 0, sizeof(SCSI_COMMAND_DESC_MEMORYBLOCK), 0,
     sizeof(SCSI_COMMAND_DATA)},
    {&Client::sExecSCSI_RegisterMac, 0, sizeof(SCSI_COMMAND_DESC2), 0, sizeof(SCSI_COMMAND_DATA2)},
    {&Client::sExecSendData2, 0, sizeof(tagSCSI_COMMAND_DESC_SENDDATA2), 0,
     sizeof(SCSI_COMMAND_DATA2)},
    {&Client::sExecSCSIEPO, 0, sizeof(SCSI_COMMAND_DESC_EPO), 0, sizeof(_SCSI_COMMAND_DATA_EPO)},
    {&Client::sSendMemoryBlockEPO, 0, sizeof(SCSI_COMMAND_DESC_MEMORYBLOCK_EPO), 0,
     sizeof(_SCSI_COMMAND_DATA_EPO)},
    {&Client::sExecScsiVexa, 0, sizeof(DATAS_APP_TO_KERNEL), 0, sizeof(DATAS_KERNEL_TO_APP)},
    {&Client::sPrepareMemoryBlockVexa, 1, 0, 0, sizeof(DATAS_BUFFER_DATA)},
    {&Client::sFillDataA2K, 0, sizeof(DATAS_BUFFER_DATA), 0, sizeof(DATAS_BUFFER_DATA)},
    {&Client::sFillDataK2A, 0, sizeof(DATAS_BUFFER_DATA), 0, sizeof(DATAS_BUFFER_DATA)},
};

// Takes no arguments, as its table row says with four zeros, so only the target is checked.
IOReturn Client::sOpenUserClient(OSObject* target, void*, IOExternalMethodArguments*) {
    Client* client = Self(target);
    return client == nullptr ? kQUORReturnBadArgument : client->openUserClient();
}

IOReturn Client::sCloseUserClient(OSObject* target, void*, IOExternalMethodArguments*) {
    Client* client = Self(target);
    return client == nullptr ? kQUORReturnBadArgument : client->closeUserClient();
}

// The template arguments select the execSCSI overload for this structure pair; selectors 7 and 9
// reach the other two overloads in the same way.
IOReturn Client::sExecSCSI_OldCompatible(OSObject* target, void*,
                                         IOExternalMethodArguments* arguments) {
    return InOut<SCSI_COMMAND_DESC, SCSI_COMMAND_DATA, &Client::execSCSI>(target, arguments);
}

IOReturn Client::sExecSendData(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    return InOnly<SCSI_COMMAND_DESC_SENDDATA, &Client::execSendData>(target, arguments);
}

IOReturn Client::sPrepareMemoryBlock(OSObject* target, void*,
                                     IOExternalMethodArguments* arguments) {
    return InOut<SCSI_MEMORY_BLOCK, SCSI_COMMAND_DATA, &Client::prepareMemoryBlock>(target,
                                                                                    arguments);
}

IOReturn Client::sFillData(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    return InOut<SCSI_FILL_DATA, SCSI_COMMAND_DATA, &Client::fillData>(target, arguments);
}

// Selectors 6 and 10 would map memory at an address the caller names; nothing in the
// system sends them, and no address from a caller is used.
IOReturn Client::sSendMemoryBlock(OSObject*, void*, IOExternalMethodArguments*) {
    return kIOReturnUnsupported;
}

IOReturn Client::sSendMemoryBlockEPO(OSObject*, void*, IOExternalMethodArguments*) {
    return kIOReturnUnsupported;
}

IOReturn Client::sExecSCSI_RegisterMac(OSObject* target, void*,
                                       IOExternalMethodArguments* arguments) {
    return InOut<SCSI_COMMAND_DESC2, SCSI_COMMAND_DATA2, &Client::execSCSI>(target, arguments);
}

IOReturn Client::sExecSendData2(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    return InOnly<tagSCSI_COMMAND_DESC_SENDDATA2, &Client::execSendData>(target, arguments);
}

IOReturn Client::sExecSCSIEPO(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    return InOut<SCSI_COMMAND_DESC_EPO, _SCSI_COMMAND_DATA_EPO, &Client::execSCSI>(target,
                                                                                   arguments);
}

// Not built on InOut because it also has to settle who owns the staging buffers: the one the
// caller names in the input and the one the call may create for the answer.
IOReturn Client::sExecScsiVexa(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    Client* client = Self(target);
    if (client == nullptr || !HasInput<DATAS_APP_TO_KERNEL>(arguments) ||
        !HasOutput<DATAS_KERNEL_TO_APP>(arguments))
        return kQUORReturnBadArgument;
    const auto in = Input<DATAS_APP_TO_KERNEL>(arguments);
    // Starts from zero and not from the caller's bytes, so bufferHandle can only be non-zero if
    // this call entered a buffer. The release on failure below depends on that.
    DATAS_KERNEL_TO_APP out{};
    const IOReturn result = client->ExecScsiVexa(&in, &out);
    // The input handle is used up by the call, however it ends. A host-to-device command has
    // normally taken the buffer out of the table already, and then this does nothing; it matters
    // when the call returned early or the direction did not use the handle.
    client->buffers_->Release(in.bufferHandle);
    // A failed call must not leave a receive buffer in the table. With the handle still 0 this has
    // no effect, since the table never gives out 0.
    if (result != kIOReturnSuccess)
        client->buffers_->Release(out.bufferHandle);
    // Also done on failure, so the caller sees the error that ExecScsiVexa puts in out.result
    // before it does anything else.
    Output(arguments, out);
    return result;
}

IOReturn Client::sPrepareMemoryBlockVexa(OSObject* target, void*,
                                         IOExternalMethodArguments* arguments) {
    Client* client = Self(target);
    // The only selector here with a scalar input, so the count and the pointer are checked by hand
    // in place of HasInput.
    if (client == nullptr || arguments == nullptr || arguments->scalarInputCount != 1 ||
        arguments->scalarInput == nullptr || !HasOutput<DATAS_BUFFER_DATA>(arguments))
        return kQUORReturnBadArgument;
    auto out = CurrentOutput<DATAS_BUFFER_DATA>(arguments);
    const IOReturn result =
        client->PrepareMemoryBlockVexa(static_cast<std::uint32_t>(arguments->scalarInput[0]), &out);
    // On failure the caller's structure keeps the bytes it came with, unlike in InOut, which
    // always copies back.
    if (result == kIOReturnSuccess)
        Output(arguments, out);
    return result;
}

IOReturn Client::sFillDataA2K(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    Client* client = Self(target);
    if (client == nullptr || !HasInput<DATAS_BUFFER_DATA>(arguments) ||
        !HasOutput<DATAS_BUFFER_DATA>(arguments))
        return kQUORReturnBadArgument;
    // One local block serves as input and answer: FillDataA2K updates it in place, and the caller
    // gets the updated block only on success.
    auto block = Input<DATAS_BUFFER_DATA>(arguments);
    const IOReturn result = client->FillDataA2K(&block);
    // A failed fill ends the buffer: its handle is released, so the caller has to prepare a new
    // one and cannot go on from the last good offset.
    if (result == kIOReturnSuccess)
        Output(arguments, block);
    else
        client->buffers_->Release(block.bufferHandle);
    return result;
}

IOReturn Client::sFillDataK2A(OSObject* target, void*, IOExternalMethodArguments* arguments) {
    Client* client = Self(target);
    if (client == nullptr || !HasInput<DATAS_BUFFER_DATA>(arguments) ||
        !HasOutput<DATAS_BUFFER_DATA>(arguments))
        return kQUORReturnBadArgument;
    auto block = Input<DATAS_BUFFER_DATA>(arguments);
    // Kept from before the call, because FillDataK2A gets the block by pointer and may change the
    // handle in it. The failure path must release the buffer that the caller named.
    const std::uint64_t handle = block.bufferHandle;
    const IOReturn result = client->FillDataK2A(&block);
    if (result != kIOReturnSuccess) {
        // A failed read drops the rest of the received data too, and the caller's structure is
        // left unchanged.
        client->buffers_->Release(handle);
        return result;
    }
    Output(arguments, block);
    return result;
}
