#pragma once

#include "UsbBackend.h"
#include "UsbIpWire.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Usb {

struct UsbIpServer {
    std::string host;
    std::uint16_t port = 3240;
};

struct UsbIpOptions {
    unsigned connectTimeoutMs = 1000; // per server and connection
    unsigned replyTimeoutMs = 2000;   // for the device list, an import and the descriptors
    unsigned replyStallMs = 5000;     // a transfer's reply, once begun, is whole by then
};

// The USB/IP client: the bus is the union of the servers' exported devices. Listing asks
// each server for its device list and, once per attached device, imports it briefly to
// read its descriptors and serial number (remembered until the device leaves the list).
// A server that nothing listens at contributes no devices and is no failure. Device ids
// are "<host>:<port>/<busid>/<devnum>", so a device that is plugged in again gets a new id.
class UsbIpBackend : public UsbBackend {
public:
    explicit UsbIpBackend(std::vector<UsbIpServer> servers, UsbIpOptions options = {});

    // Servers from the KORVEX_USBIP setting: a comma-separated list of host:port (an IPv6
    // host in brackets), default 127.0.0.1:3240. Malformed entries are left out.
    static std::vector<UsbIpServer> ServersFromSetting(const char* value);

    UsbResult ListDevices(std::vector<UsbDeviceInfo>& devices) override;
    UsbResult Open(const std::string& deviceId, std::unique_ptr<UsbDeviceHandle>& handle) override;

private:
    UsbResult FetchRecords(const UsbIpServer& server, std::vector<UsbIp::DeviceRecord>& records);
    UsbResult ListServer(const UsbIpServer& server, std::vector<UsbDeviceInfo>& devices);
    UsbDeviceInfo Describe(const std::string& id, const UsbIp::DeviceRecord& record);
    UsbResult Import(const UsbIpServer& server, const std::string& busId,
                     UsbIp::DeviceRecord& record, class TcpLink& link);

    std::vector<UsbIpServer> servers_;
    UsbIpOptions options_;
    std::mutex cacheMutex_;
    std::map<std::string, UsbDeviceInfo> described_; // by device id
};

} // namespace Usb
