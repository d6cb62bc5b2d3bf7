#pragma once

#include "UsbResult.h"
#include "UsbTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Usb {

// A connected TCP socket with bounded reads and writes; shared by the USB/IP client and the
// simulator's server. Moves, never copies; closes on destruction.
class TcpLink {
public:
    TcpLink() = default;
    explicit TcpLink(int fd) : fd_(fd) {}
    TcpLink(TcpLink&& other) noexcept;
    TcpLink& operator=(TcpLink&& other) noexcept;
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;
    ~TcpLink();

    // Connects within the time-out. NoDevice when nothing listens (connection refused),
    // Timeout when nobody answers, NotFound when the host name does not resolve.
    static UsbResult Connect(const std::string& host, std::uint16_t port, unsigned timeoutMs,
                             TcpLink& link);

    bool IsOpen() const { return fd_ >= 0; }
    // Reads exactly `length` bytes; with timeoutMs 0 it waits until data or the end of the
    // link (a reader thread that Shutdown() ends). NoDevice when the peer closed the link.
    UsbResult ReadExactly(std::uint8_t* data, std::size_t length, unsigned timeoutMs) const;
    // Waits until the link has bytes or its end to read, or `wakeFd` becomes readable
    // (`woken` then), within the time-out. Success when the link is readable.
    UsbResult WaitReadable(int wakeFd, unsigned timeoutMs, bool& woken) const;
    // Writes every byte; NoDevice when the peer is gone.
    UsbResult WriteAll(const std::uint8_t* data, std::size_t length) const;
    // Writes the pieces one after another with as few system calls as the socket allows, so
    // that a header and its payload leave together.
    UsbResult WriteAll(const BytesView* pieces, std::size_t count) const;
    // Ends both directions so that a thread blocked in ReadExactly returns; the descriptor
    // stays valid until destruction.
    void Shutdown() const;
    // Ends our sending only: the peer reads the end while we can still read its last bytes.
    void ShutdownWrite() const;

private:
    int fd_ = -1;
};

} // namespace Usb
