#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace PortalSim {

// What one POST brought.
struct Upload {
    std::string path;
    std::uint64_t bytes = 0;
    std::string sha256;
    // False when the sender closed before the announced length had arrived.
    bool complete = false;
};

// The portal's web server and the internet the camera reaches, on loopback: HTTP/1.1, one
// request per connection, each connection on a thread of its own, so that a stalled
// download never holds up another. GET answers the documents set for a path (404 for
// others); POST to an upload path takes the body, digests it and answers 200.
class PortalServer {
public:
    // One line per request, for a person watching; called on the connection's thread.
    using Log = std::function<void(const std::string&)>;

    explicit PortalServer(Log log = {});
    ~PortalServer(); // stops
    PortalServer(const PortalServer&) = delete;
    PortalServer& operator=(const PortalServer&) = delete;

    // Listens on host:port (port 0: a free one). False with the reason in `error`.
    bool Start(const std::string& host, std::uint16_t port, std::string& error);
    // Closes the listener and every connection, stalled ones included, and waits for them.
    void Stop();
    std::uint16_t Port() const { return port_; }
    const std::string& Host() const { return host_; }
    std::string Url(const std::string& path) const;

    void SetDocument(const std::string& path, std::string body,
                     std::string contentType = "application/octet-stream");
    // GET path is read and never answered: the connection stays open until the client
    // gives up or the server stops.
    void SetStalled(const std::string& path);
    void AcceptUploads(const std::string& path);

    std::vector<Upload> Uploads() const;
    // "GET /task", "POST /upload", ... in the order they arrived.
    std::vector<std::string> Requests() const;

private:
    struct Document {
        std::shared_ptr<const std::string> body;
        std::string contentType;
    };
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Accept();
    void Serve(int connection);
    void Answer(int connection, const std::string& head, std::string pending);
    void TakeUpload(int connection, const std::string& path, std::uint64_t length,
                    std::string pending);
    // Waits until the descriptor is ready for `events`; false once the server stops.
    bool WaitFor(int descriptor, short events) const;
    // Waits for bytes: how many were read, 0 once the peer closed, the read failed or the
    // server stops.
    std::size_t ReceiveSome(int connection, char* buffer, std::size_t size) const;
    bool SendAll(int connection, const char* bytes, std::size_t length) const;
    void Respond(int connection, int status, const std::string& reason, const Document& document);
    void Note(const std::string& line);
    void ReapFinished();

    const Log log_;
    std::string host_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::map<std::string, Document> documents_;
    std::set<std::string> stalled_;
    std::set<std::string> uploadPaths_;
    std::vector<Upload> uploads_;
    std::vector<std::string> requests_;
    std::list<Worker> workers_;
};

} // namespace PortalSim
