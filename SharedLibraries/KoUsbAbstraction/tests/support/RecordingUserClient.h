#pragma once

#include "RYXDeviceType00Client.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One external-method call as the kernel extension's user client received it.
struct UserClientCall {
    std::uint32_t selector = 0;
    std::vector<std::uint64_t> scalars;
    std::vector<std::uint8_t> structure;
};

class UserClientCalls {
public:
    void Add(UserClientCall call);
    std::vector<UserClientCall> Take();

private:
    std::mutex mutex_;
    std::vector<UserClientCall> calls_;
};

// The kernel extension's user client, recording every call before it handles it.
class RecordingUserClient : public com_quor_driver_dodudaDeviceInfo00UserClient {
public:
    explicit RecordingUserClient(std::shared_ptr<UserClientCalls> calls)
        : calls_(std::move(calls)) {}

    IOReturn externalMethod(std::uint32_t selector, IOExternalMethodArguments* arguments,
                            const IOExternalMethodDispatch* dispatch, OSObject* target,
                            void* reference) override;

private:
    const std::shared_ptr<UserClientCalls> calls_;
};
