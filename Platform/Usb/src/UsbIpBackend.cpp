/*
 * Lists and opens USB devices that USB/IP servers offer over TCP. For a listing, each configured
 * server is asked for its records, and each device not yet in the cache is opened briefly to read
 * its descriptors. A device id holds the server, bus id and device number, so Open can find its
 * way back from the id alone and notice when another device has taken the place. The cache
 * described_ is shared between threads under cacheMutex_, which is not held during network
 * traffic.
 */
#include "UsbIpBackend.h"

#include "TcpLink.h"
#include "UsbDescriptors.h"
#include "UsbIpDeviceHandle.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace Usb {
namespace {

// An IPv6 address contains colons itself, so it is put in brackets to keep the port apart, as in
// "[::1]:3240". ParseServer reads both forms back.
std::string ServerName(const UsbIpServer& server) {
    const bool v6 = server.host.find(':') != std::string::npos;
    return (v6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

// The device number is part of the id so that a device which comes back under a new number is not
// taken for the cached one.
std::string DeviceId(const UsbIpServer& server, const UsbIp::DeviceRecord& record) {
    return ServerName(server) + "/" + record.busId + "/" + std::to_string(record.devNum);
}

// Writes to server only on success. Without brackets the last colon separates the port, so
// "::1:3240" is read as host "::1" and port 3240.
bool ParseServer(const std::string& text, UsbIpServer& server) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The closing bracket must be followed by a colon; the size check comes first so that the
        // index stays inside the text.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) {
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // With one to five digits and nothing else, stoul below can neither throw nor overflow; the
    // range check then refuses 0 and numbers such as 70000.
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535) {
        return false;
    }
    server.host = host;
    server.port = static_cast<std::uint16_t>(number);
    return true;
}

// Splits "<host>:<port>/<busid>/<devnum>" back into its parts.
bool ParseDeviceId(const std::string& id, UsbIpServer& server, std::string& busId,
                   std::uint32_t& devNum) {
    // Splits from the right: the device number follows the last slash, the bus id the one before
    // it, and the rest is the server.
    const auto last = id.rfind('/');
    if (last == std::string::npos || last == 0) {
        return false;
    }
    const auto middle = id.rfind('/', last - 1);
    if (middle == std::string::npos) {
        return false;
    }
    const std::string number = id.substr(last + 1);
    // Nine digits stay below 2^32, so the conversion and the cast lose nothing.
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // busId and devNum are set before the final checks, so callers must not use them when the
    // result is false.
    busId = id.substr(middle + 1, last - middle - 1);
    devNum = static_cast<std::uint32_t>(std::stoul(number));
    return !busId.empty() && busId.size() < UsbIp::kBusIdLength &&
           ParseServer(id.substr(0, middle), server);
}

// The returned function refers to link and must not outlive it. The timeout starts anew with each
// read, so it limits a pause in the reply and not the reply as a whole.
UsbIp::ReadExactly Reader(const TcpLink& link, unsigned timeoutMs) {
    return [&link, timeoutMs](std::uint8_t* data, std::size_t length) {
        return link.ReadExactly(data, length, timeoutMs);
    };
}

} // namespace

UsbIpBackend::UsbIpBackend(std::vector<UsbIpServer> servers, UsbIpOptions options)
    : servers_(std::move(servers)), options_(options) {}

// A null or empty setting stands for the default local server. Entries are separated by commas,
// may have spaces around them and are dropped if malformed, so a setting with only malformed
// entries gives an empty list and not the default.
std::vector<UsbIpServer> UsbIpBackend::ServersFromSetting(const char* value) {
    std::vector<UsbIpServer> servers;
    std::stringstream list(value != nullptr && *value != '\0' ? value : "127.0.0.1:3240");
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const auto first = entry.find_first_not_of(' ');
        const auto last = entry.find_last_not_of(' ');
        UsbIpServer server;
        if (first != std::string::npos &&
            ParseServer(entry.substr(first, last - first + 1), server)) {
            servers.push_back(server);
        }
    }
    return servers;
}

// A failing server does not hide the devices of the others: devices receives all that was found,
// even when the result is an error, and the result is the first failure met.
UsbResult UsbIpBackend::ListDevices(std::vector<UsbDeviceInfo>& devices) {
    std::vector<UsbDeviceInfo> found;
    UsbResult result = UsbResult::Success;
    for (const UsbIpServer& server : servers_) {
        const UsbResult listed = ListServer(server, found);
        if (listed != UsbResult::Success && result == UsbResult::Success) {
            result = listed;
        }
    }
    // Descriptions of devices not found this time are dropped from the cache, so it does not grow
    // with each device that comes and goes. This also affects devices of a server that failed to
    // answer; they are read anew later.
    std::set<std::string> present;
    for (const UsbDeviceInfo& device : found) {
        present.insert(device.id);
    }
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        for (auto entry = described_.begin(); entry != described_.end();) {
            // erase returns the entry after the removed one, which keeps the iterator valid.
            entry = present.count(entry->first) != 0 ? std::next(entry) : described_.erase(entry);
        }
    }
    devices = std::move(found);
    return result;
}

// Uses a connection of its own for each request, which ends with this call.
UsbResult UsbIpBackend::FetchRecords(const UsbIpServer& server,
                                     std::vector<UsbIp::DeviceRecord>& records) {
    TcpLink link;
    UsbResult result = TcpLink::Connect(server.host, server.port, options_.connectTimeoutMs, link);
    if (result == UsbResult::NoDevice) {
        return UsbResult::Success; // nothing listening: an empty bus
    }
    if (result != UsbResult::Success) {
        return result;
    }
    const Bytes request = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpReqDevlist, 0});
    result = link.WriteAll(request.data(), request.size());
    if (result == UsbResult::Success) {
        result = UsbIp::ReadDevlistReply(Reader(link, options_.replyTimeoutMs), records);
    }
    return result;
}

UsbResult UsbIpBackend::ListServer(const UsbIpServer& server, std::vector<UsbDeviceInfo>& devices) {
    std::vector<UsbIp::DeviceRecord> records;
    const UsbResult result = FetchRecords(server, records);
    if (result != UsbResult::Success) {
        return result;
    }
    for (const UsbIp::DeviceRecord& record : records) {
        devices.push_back(Describe(DeviceId(server, record), record));
    }
    return UsbResult::Success;
}

// Returns the cached description or opens the device to read one. The lock is released in between,
// so two threads may read the same device at once; the later one simply overwrites the entry.
UsbDeviceInfo UsbIpBackend::Describe(const std::string& id, const UsbIp::DeviceRecord& record) {
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        const auto known = described_.find(id);
        if (known != described_.end()) {
            return known->second;
        }
    }
    UsbDeviceInfo info;
    std::unique_ptr<UsbDeviceHandle> handle;
    // Besides being readable, the device must match the vendor and product of the record, or the
    // description could belong to a different device. The handle is closed again when this method
    // returns.
    if (Open(id, handle) == UsbResult::Success &&
        ReadDeviceInfo(*handle, info, options_.replyTimeoutMs) == UsbResult::Success &&
        info.vendorId == record.vendorId && info.productId == record.productId) {
        info.id = id;
        std::lock_guard<std::mutex> lock(cacheMutex_);
        described_[id] = info;
        return info;
    }
    // Held by another connection or not answering: what the list itself tells.
    info = UsbIp::InfoFromRecord(record);
    // This shorter description is not cached, so the next listing tries to read the full one
    // again.
    info.id = id;
    return info;
}

// On success link stays open, because the same connection carries the device's transfers
// afterwards. A server that cannot be reached means NotFound here, whereas FetchRecords takes it
// for an empty bus.
UsbResult UsbIpBackend::Import(const UsbIpServer& server, const std::string& busId,
                               UsbIp::DeviceRecord& record, TcpLink& link) {
    UsbResult result = TcpLink::Connect(server.host, server.port, options_.connectTimeoutMs, link);
    if (result != UsbResult::Success) {
        return result == UsbResult::NoDevice ? UsbResult::NotFound : result;
    }
    const Bytes request = UsbIp::EncodeImportRequest(busId);
    result = link.WriteAll(request.data(), request.size());
    if (result == UsbResult::Success) {
        result = UsbIp::ReadImportReply(Reader(link, options_.replyTimeoutMs), record);
    }
    return result;
}

// Sets handle only on success. On the other paths the connection ends with the local link.
UsbResult UsbIpBackend::Open(const std::string& deviceId,
                             std::unique_ptr<UsbDeviceHandle>& handle) {
    UsbIpServer server;
    std::string busId;
    std::uint32_t devNum = 0;
    if (!ParseDeviceId(deviceId, server, busId, devNum)) {
        return UsbResult::InvalidParameter;
    }
    TcpLink link;
    UsbIp::DeviceRecord record;
    const UsbResult result = Import(server, busId, record, link);
    if (result == UsbResult::Busy) {
        // The server refuses an import the same way for a held device and for a gone one.
        std::vector<UsbIp::DeviceRecord> present;
        // The result is not needed: a listing without the device, be it gone or the request
        // failed, ends in NotFound.
        FetchRecords(server, present);
        for (const UsbIp::DeviceRecord& listed : present) {
            if (DeviceId(server, listed) == deviceId) {
                return UsbResult::Busy;
            }
        }
        return UsbResult::NotFound;
    }
    if (result != UsbResult::Success) {
        return result == UsbResult::Malformed ? result : UsbResult::NotFound;
    }
    // The import request names only the bus id, so the device number can be compared only once the
    // reply is there.
    if (record.busId != busId || record.devNum != devNum) {
        return UsbResult::NotFound; // another device now sits on that port
    }
    // The device id for transfers has the bus number in its upper half and the device number in
    // its lower: bus 1, device 5 gives 0x00010005. The handle takes over the connection.
    handle = std::make_unique<UsbIpDeviceHandle>(
        std::move(link), (record.busNum << 16) | (record.devNum & 0xFFFF), options_.replyStallMs);
    return UsbResult::Success;
}

} // namespace Usb
