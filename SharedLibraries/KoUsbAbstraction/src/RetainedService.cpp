/*
 * Implements reference counting for a registry handle, pairing a retain per holder with a release
 * in the destructor.
 */
#include "RetainedService.h"

RetainedService::RetainedService(io_service_t service) : service_(service) {
    IOObjectRetain(service_);
}

RetainedService::RetainedService(const RetainedService& other) : RetainedService(other.service_) {}

RetainedService& RetainedService::operator=(const RetainedService& other) {
    if (this != &other) {
        // Retaining first keeps the handle alive when both objects hold the same one.
        IOObjectRetain(other.service_);
        IOObjectRelease(service_);
        service_ = other.service_;
    }
    return *this;
}

RetainedService::~RetainedService() {
    IOObjectRelease(service_);
}
