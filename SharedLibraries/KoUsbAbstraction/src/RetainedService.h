#pragma once

#include "IOKitUser.h"

// A registry handle that stays retained while this holds it: one more retain per copy, one
// release per end.
class RetainedService {
public:
    // Takes one retain of its own on the handle.
    explicit RetainedService(io_service_t service);
    RetainedService(const RetainedService& other);
    RetainedService& operator=(const RetainedService& other);
    ~RetainedService();

    io_service_t Get() const { return service_; }

private:
    io_service_t service_;
};
