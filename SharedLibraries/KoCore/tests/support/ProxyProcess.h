#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A real HTTP proxy from the system's packages, started for one test on a free loopback
// port with its configuration, logs and state in a temporary folder of its own, and
// stopped when the object goes. CONNECT is let through only to the given ports; any other
// port is refused with 403.
class ProxyProcess {
public:
    enum class Program {
        Tinyproxy,
        Squid
    };

    // Throws std::runtime_error telling why when the proxy cannot be started.
    ProxyProcess(Program program, const std::vector<unsigned short>& tunnelPorts);
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    unsigned short Port() const { return port_; }

private:
    // One try on one port: true once the proxy answers there as itself.
    bool tryStart(const std::vector<unsigned short>& tunnelPorts, std::string& why);
    void writeConfiguration(const std::vector<unsigned short>& tunnelPorts) const;
    bool answersAsItself() const;
    void stop();

    Program program_;
    std::string folder_;
    pid_t pid_;
    unsigned short port_;
};
