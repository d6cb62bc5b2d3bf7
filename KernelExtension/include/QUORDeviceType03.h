#pragma once

#include "IORegistry.h"

// The kernel extension as a whole: its bundle and the personality it adds to the registry.
namespace QUORDeviceType03 {

constexpr const char* kBundleIdentifier = "com.quor.driver.QUORDeviceType03";
constexpr const char* kBundleVersion = "1.0.0d2";

// The pass-through driver is tried on every SCSI nub of peripheral device type 00 and
// opens its user client on IOServiceOpen.
IOPersonality Personality();
void RegisterPersonality(IORegistry& registry);

} // namespace QUORDeviceType03
