/*
 * Sends several separate pieces as one bulk transfer by copying them in order into one buffer,
 * which lives until Bulk returns.
 */
#include "UsbDeviceHandle.h"

namespace Usb {

UsbResult UsbDeviceHandle::BulkOut(std::uint8_t endpoint, const BytesView* pieces,
                                   std::size_t count, std::size_t& actual, unsigned timeoutMs) {
    Bytes joined;
    for (std::size_t i = 0; i < count; ++i) {
        joined.insert(joined.end(), pieces[i].data, pieces[i].data + pieces[i].length);
    }
    return Bulk(endpoint, joined.data(), joined.size(), actual, timeoutMs);
}

} // namespace Usb
