#pragma once

#include "SimTrace.h"
#include "UsbGadget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Simulator {

// A USB/IP server in user space that exports the gadgets plugged into it: the device list
// (OP_REQ_DEVLIST), import (OP_REQ_IMPORT, one connection per device at a time), and on an
// imported connection USBIP_CMD_SUBMIT and USBIP_CMD_UNLINK. Each plug takes a new bus id
// "1-<n>" and device number; an unplugged device leaves the list and its imported
// connection is closed.
class UsbIpServer : public Usb::UsbGadgetBus {
public:
    explicit UsbIpServer(std::shared_ptr<SimTrace> trace = nullptr);
    ~UsbIpServer() override; // stops

    // Listens on host:port (port 0: a free one). False with errno's text in `error`.
    bool Start(const std::string& host, std::uint16_t port, std::string& error);
    std::uint16_t Port() const { return port_; }
    // Closes the listener and every connection and waits for their threads.
    void Stop();

    std::string Plug(std::shared_ptr<Usb::UsbGadget> gadget) override;
    void Unplug(const std::string& busId) override;

    struct Connection;

private:
    struct Exported {
        std::shared_ptr<Usb::UsbGadget> gadget;
        std::uint32_t busNum = 1;
        std::uint32_t devNum = 0;
        std::shared_ptr<Connection> imported;
    };

    void Accept();
    void Serve(std::shared_ptr<Connection> connection);
    void ReplyDevlist(Connection& connection);
    void Import(const std::shared_ptr<Connection>& connection);
    void RunUrbs(const std::shared_ptr<Connection>& connection,
                 const std::shared_ptr<Usb::UsbGadget>& gadget, const std::string& busId);
    void Trace(const std::string& event, const std::string& detail);
    void ReapFinished();

    const std::shared_ptr<SimTrace> trace_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;

    std::mutex mutex_;
    std::map<std::string, Exported> exported_;
    std::vector<std::shared_ptr<Connection>> connections_;
    unsigned nextPort_ = 1;
    std::uint32_t nextDevNum_ = 2;
    bool stopping_ = false;
};

} // namespace Simulator
