#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpRequestHead.h"

// What the server answers for one path.
struct HttpReply {
    int status = 200;
    std::string body;
    // Extra header lines, such as "Location: /elsewhere".
    std::vector<std::string> headers;
    // Without a Content-Length: the body ends when the server closes the connection.
    bool closeDelimited = false;
    // After the headers and this many bytes of the body the server goes silent until the
    // client gives up.
    bool stall = false;
    std::size_t bytesBeforeStall = 0;
};

using HttpRequestSeen = HttpRequestHead;

// A small HTTP/1.1 server on 127.0.0.1 and a free port, one connection at a time, for the
// life of the object. Paths without a route get 404 with an empty body.
class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void Route(const std::string& path, HttpReply reply);
    unsigned int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<HttpRequestSeen> Requests() const;

private:
    void Serve();
    void Answer(int connection);
    // Waits until the connection is readable or the server stops; false when it stops.
    bool WaitReadable(int connection);

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    unsigned int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> routes_;
    std::vector<HttpRequestSeen> requests_;
    std::thread thread_;
};
