#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Simulator {

// How the server treats requests for one path.
struct TunnelHttpRoute {
    enum class Behaviour {
        Answer, // status and body as given
        Silent, // reads the request and never answers
        Reset,  // resets the connection after `resetAfterBytes` bytes of the body
    };
    Behaviour behaviour = Behaviour::Answer;
    int status = 200;
    std::uint64_t bodySize = 0; // of the server's body pattern
    std::uint64_t resetAfterBytes = 0;
    std::uint64_t bytesPerSecond = 0; // 0: as fast as the peer reads
};

// A request body the server received.
struct TunnelHttpUpload {
    std::string path;
    std::uint64_t size = 0;
    bool matchesUploadPattern = false; // the camera's fixed upload pattern
};

// The camera's internet in tests and benchmarks: an HTTP/1.1 server on 127.0.0.1 and a free
// port, a thread per connection, every answer with "Connection: close". GET serves a body of
// a route's size from a fixed pattern whose digest BodyDigest gives; POST reads the body the
// Content-Length announces and answers with the route's status. Unknown paths get 404.
class TunnelHttpServer {
public:
    TunnelHttpServer();
    ~TunnelHttpServer(); // closes every connection and waits for its thread

    TunnelHttpServer(const TunnelHttpServer&) = delete;
    TunnelHttpServer& operator=(const TunnelHttpServer&) = delete;

    void Route(const std::string& path, TunnelHttpRoute route);
    std::uint16_t Port() const { return port_; }
    std::vector<TunnelHttpUpload> Uploads() const;
    // Connections accepted so far, and those of them that have ended.
    unsigned Connections() const;
    unsigned EndedConnections() const;

    // The body pattern's bytes [offset, offset + length), and the SHA-256 of its first
    // `size` bytes as lower-case hex.
    static void BodyBytes(std::uint64_t offset, unsigned char* into, std::size_t length);
    static std::string BodyDigest(std::uint64_t size);

private:
    struct Connection;

    void Accept();
    void Serve(const std::shared_ptr<Connection>& connection);
    void Exchange(Connection& connection);
    void Reap();
    void Answer(Connection& connection, const TunnelHttpRoute& route);
    bool ReadHead(Connection& connection, std::string& head, std::string& rest);

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::map<std::string, TunnelHttpRoute> routes_;
    std::vector<TunnelHttpUpload> uploads_;
    std::vector<std::shared_ptr<Connection>> connections_;
    unsigned accepted_ = 0;
    unsigned ended_ = 0;
};

} // namespace Simulator
