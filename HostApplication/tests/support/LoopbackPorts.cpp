/*
 * Helps tests start servers on loopback ports: FreeLoopbackPort picks a number to hand to a
 * program, and WaitUntilAccepting then polls until that program listens.
 */
#include "LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

sockaddr_in LoopbackAddress(unsigned int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool Accepts(unsigned int port) {
    // The probe is a real connection, so the server sees a client that connects and leaves without
    // sending anything.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

} // namespace

unsigned int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 makes the kernel choose; getsockname reads the choice. After the close, another
    // process may take the port.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool WaitUntilAccepting(unsigned int port) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (Accepts(port)) {
            return true;
        }
        // Retries about every 10 ms, for up to 10 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
