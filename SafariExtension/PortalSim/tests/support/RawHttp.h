#pragma once

#include <cstdint>
#include <string>

// One HTTP exchange over a plain socket to 127.0.0.1, read until the server closes.
struct RawReply {
    int status = 0;
    std::string body;
};

// Sends the request bytes as they are; status 0 when nothing usable came back.
RawReply Exchange(std::uint16_t port, const std::string& request);
std::string Get(const std::string& path);
std::string Post(const std::string& path, const std::string& body);

// An open connection that sends a request head and then waits, for the stalled cases.
class OpenConnection {
public:
    OpenConnection(std::uint16_t port, const std::string& request);
    ~OpenConnection();
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;
    // True when the server closed its side within the limit.
    bool ClosedWithin(int milliseconds);

private:
    int socket_ = -1;
};
