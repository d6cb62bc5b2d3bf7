/*
 * Builds the personality that ties the driver and its user client to a kind of SCSI nub, and adds
 * it to a registry; the registry gets factories, so no driver exists until one is called.
 */
#include "QUORDeviceType03.h"

#include "RYXDeviceType00.h"
#include "RYXDeviceType00Client.h"

namespace QUORDeviceType03 {

IOPersonality Personality() {
    IOPersonality personality;
    personality.bundleIdentifier = kBundleIdentifier;
    personality.providerClass = IOSCSIPeripheralDeviceNub::gMetaClass.getClassName();
    // An 8-bit number with value 0.
    personality.matchProperties = {{"Peripheral Device Type", OSNumber::withNumber(0, 8)}};
    personality.makeDriver = [] { return std::make_shared<com_quor_driver_dodudaDeviceInfo00>(); };
    personality.makeUserClient = [] {
        return std::make_shared<com_quor_driver_dodudaDeviceInfo00UserClient>();
    };
    return personality;
}

void RegisterPersonality(IORegistry& registry) {
    registry.addPersonality(Personality());
}

} // namespace QUORDeviceType03
