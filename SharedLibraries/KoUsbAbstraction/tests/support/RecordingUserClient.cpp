/*
 * Copies the input of each external-method call into a shared record and then passes the call on
 * unchanged. The record is guarded by a mutex, so calls may be added on one thread and taken on
 * another.
 */
#include "support/RecordingUserClient.h"

void UserClientCalls::Add(UserClientCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<UserClientCall> UserClientCalls::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<UserClientCall> taken;
    // The swap empties the record under the same lock, so a call lands in exactly one Take.
    taken.swap(calls_);
    return taken;
}

IOReturn RecordingUserClient::externalMethod(std::uint32_t selector,
                                             IOExternalMethodArguments* arguments,
                                             const IOExternalMethodDispatch* dispatch,
                                             OSObject* target, void* reference) {
    UserClientCall call;
    call.selector = selector;
    call.scalars.assign(arguments->scalarInput,
                        arguments->scalarInput + arguments->scalarInputCount);
    const auto* bytes = static_cast<const std::uint8_t*>(arguments->structureInput);
    // The bytes are copied because the arguments belong to the caller.
    call.structure.assign(bytes, bytes + arguments->structureInputSize);
    calls_->Add(std::move(call));
    return com_quor_driver_dodudaDeviceInfo00UserClient::externalMethod(
        selector, arguments, dispatch, target, reference);
}
