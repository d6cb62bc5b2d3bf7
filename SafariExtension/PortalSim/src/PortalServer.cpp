/*
 * Accept runs on a thread of its own and gives each connection to a worker thread, which gathers
 * the request head in Serve, picks the reply in Answer and closes the socket at the end.
 * Connection sockets are non-blocking and their waits go through WaitFor, which also polls a pipe,
 * so a single byte written by Stop ends them all. mutex_ guards what the threads share: the
 * documents, the path sets, the two records and the worker list. The descriptors and the address
 * are read without it, because Start sets them before the acceptor exists and Stop resets
 * descriptors only after the joins.
 */
#include "PortalServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "HttpRequestHead.h"
#include "Sha256.h"

namespace PortalSim {
namespace {

// Serve compares before it appends, so what it holds can reach 65536 + 4096 = 69632 bytes.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// Larger bodies are refused rather than read.
constexpr std::uint64_t kMaxUploadBytes = 1ull << 30;
// An upload is read through one buffer of this size, so memory use does not grow with the body.
constexpr std::size_t kChunkBytes = 64 * 1024;

// The announced body length; false for a missing or malformed one.
bool ContentLength(const HttpRequestHead& request, std::uint64_t& length) {
    const auto found = request.headers.find("content-length");
    // Digits only, so a sign, a space or a list of lengths counts as malformed. At most 18 digits
    // stay below 10^18, which fits in 64 bits, so std::stoull cannot throw. 99999999999 passes
    // here and is left to the size limit in Answer.
    if (found == request.headers.end() || found->second.empty() ||
        found->second.find_first_not_of("0123456789") != std::string::npos ||
        found->second.size() > 18) {
        return false;
    }
    length = std::stoull(found->second);
    return true;
}

// Reads errno, so call it before close or anything else that may change it.
std::string ErrorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PortalServer::PortalServer(Log log) : log_(std::move(log)) {}

PortalServer::~PortalServer() {
    Stop();
}

// Expects a server that is not running, since assigning to a joinable acceptor_ would end the
// program. When it returns false no descriptor is left open and listener_ is -1, so it can be
// tried again.
bool PortalServer::Start(const std::string& host, std::uint16_t port, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof address;
    int wake[2];
    // The calls run in order and stop at the first failure, so errno belongs to the one that
    // failed. getsockname writes the bound address back into `address`, which turns a requested
    // port 0 into the real port stored below.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = ErrorText("cannot listen");
        close(listener_);
        listener_ = -1;
        return false;
    }
    if (pipe2(wake, O_CLOEXEC) != 0) {
        error = ErrorText("cannot make a pipe");
        close(listener_);
        listener_ = -1;
        return false;
    }
    host_ = host;
    port_ = ntohs(address.sin_port);
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Comes last, because the new thread reads listener_ and wakeRead_ without a lock.
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

void PortalServer::Stop() {
    // True only between a successful Start and the next Stop, so a repeated Stop, or the
    // destructor after one, does nothing.
    if (!acceptor_.joinable()) {
        return;
    }
    // The pipe stays readable from now on, which wakes every wait of every connection.
    const char stop = 0;
    while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    // The acceptor is joined first: after that no worker can be added, and the list taken below is
    // complete.
    acceptor_.join();
    std::list<Worker> workers;
    {
        // Workers lock mutex_ themselves, so joining them while holding it could deadlock.
        // Swapping moves no list node, so the Worker reference in each thread stays valid.
        std::lock_guard<std::mutex> lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
    // Closed only after the joins, since the threads poll these descriptors until they end.
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
    listener_ = wakeRead_ = wakeWrite_ = -1;
}

std::string PortalServer::Url(const std::string& path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
}

void PortalServer::SetDocument(const std::string& path, std::string body, std::string contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting a path again replaces its body, while a reply already under way keeps the old one
    // alive through its own shared pointer.
    documents_[path] = {std::make_shared<const std::string>(std::move(body)),
                        std::move(contentType)};
}

void PortalServer::SetStalled(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalled_.insert(path);
}

void PortalServer::AcceptUploads(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadPaths_.insert(path);
}

std::vector<Upload> PortalServer::Uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
}

std::vector<std::string> PortalServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool PortalServer::WaitFor(int descriptor, short events) const {
    pollfd watched[2] = {{descriptor, events, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A stop wins even if the descriptor is ready too, so a peer that keeps sending cannot
        // delay it. An error or hang-up on the descriptor counts as ready and shows in the
        // caller's next recv or send.
        return watched[1].revents == 0;
    }
}

std::size_t PortalServer::ReceiveSome(int connection, char* buffer, std::size_t size) const {
    while (WaitFor(connection, POLLIN)) {
        const ssize_t n = recv(connection, buffer, size, 0);
        if (n > 0) {
            return static_cast<std::size_t>(n);
        }
        // EAGAIN and EINTR only lead back to the wait.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            return 0;
        }
    }
    return 0;
}

void PortalServer::Accept() {
    while (WaitFor(listener_, POLLIN)) {
        // Non-blocking, so that recv and send return to WaitFor instead of blocking where the pipe
        // cannot wake them.
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            continue;
        }
        // Must come before the lock below, because it takes the same non-recursive mutex.
        ReapFinished();
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread keeps a reference to this element, which std::list leaves in place while
        // others come and go.
        Worker& worker = workers_.emplace_back();
        worker.thread = std::thread([this, connection, &worker] {
            Serve(connection);
            close(connection);
            // Set last, so that a join in ReapFinished has almost nothing left to wait for.
            worker.done = true;
        });
    }
}

// Runs at each new connection, so finished threads do not pile up until Stop. They are moved out
// under the lock and joined without it.
void PortalServer::ReapFinished() {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto worker = workers_.begin(); worker != workers_.end();) {
            // Taken before the splice, after which the iterator would lead on through `finished`
            // instead of workers_.
            const auto next = std::next(worker);
            if (worker->done) {
                finished.splice(finished.end(), workers_, worker);
            }
            worker = next;
        }
    }
    for (Worker& worker : finished) {
        worker.thread.join();
    }
}

void PortalServer::Serve(int connection) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    // Searches from the start after each read, so a blank line split across two reads is still
    // found.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        char buffer[4096];
        const std::size_t n = ReceiveSome(connection, buffer, sizeof buffer);
        if (n == 0 || received.size() > kMaxHeadBytes) {
            return;
        }
        received.append(buffer, n);
    }
    // The head keeps its closing blank line; bytes read beyond it are the start of the body.
    Answer(connection, received.substr(0, headEnd + 4), received.substr(headEnd + 4));
}

void PortalServer::Answer(int connection, const std::string& head, std::string pending) {
    const HttpRequestHead request = ParseHttpRequestHead(head);
    // "/task?page=1" becomes "/task"; without a '?' find gives npos and the whole target is kept.
    const std::string path = request.target.substr(0, request.target.find('?'));
    Document document;
    bool stalled = false;
    bool uploads = false;
    {
        // Everything needed is copied here and the reply is sent unlocked, so a slow client blocks
        // no other thread. Copying the document shares its body.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request.method + " " + path);
        const auto found = documents_.find(path);
        if (found != documents_.end()) {
            document = found->second;
        }
        stalled = stalled_.count(path) != 0;
        uploads = uploadPaths_.count(path) != 0;
    }
    const Document empty{std::make_shared<const std::string>(), "text/plain"};
    // Tested before the documents, so a path set as both stalls.
    if (request.method == "GET" && stalled) {
        Note("GET " + path + " stalled");
        // Until the client closes or the server stops; what it sends is dropped.
        char buffer[4096];
        while (ReceiveSome(connection, buffer, sizeof buffer) != 0) {
        }
        return;
    }
    if (request.method == "GET" && document.body) {
        Respond(connection, 200, "OK", document);
        Note("GET " + path + " 200 " + std::to_string(document.body->size()) + " bytes");
        return;
    }
    if (request.method == "POST" && uploads) {
        std::uint64_t length = 0;
        if (!ContentLength(request, length)) {
            Respond(connection, 411, "Length Required", empty);
            Note("POST " + path + " 411 without a length");
        } else if (length > kMaxUploadBytes) {
            Respond(connection, 413, "Payload Too Large", empty);
            Note("POST " + path + " 413 " + std::to_string(length) + " bytes");
        } else {
            TakeUpload(connection, path, length, std::move(pending));
        }
        return;
    }
    // A path that exists for another method gives 405, as GET on an upload path does; an unknown
    // path gives 404.
    const bool known = document.body || uploads || stalled;
    Respond(connection, known ? 405 : 404, known ? "Method Not Allowed" : "Not Found", empty);
    Note(request.method + " " + path + (known ? " 405" : " 404"));
}

void PortalServer::TakeUpload(int connection, const std::string& path, std::uint64_t length,
                              std::string pending) {
    Sha256 digest;
    Upload upload;
    upload.path = path;
    // Body bytes may have arrived with the head, and any beyond the announced length are ignored.
    // With 1000 announced and 10 pending, `first` is 10 and the loop asks for the other 990.
    const std::uint64_t first = std::min<std::uint64_t>(pending.size(), length);
    digest.Update(pending.data(), first);
    upload.bytes = first;
    std::string buffer(kChunkBytes, '\0');
    while (upload.bytes < length) {
        const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), length - upload.bytes);
        const std::size_t n = ReceiveSome(connection, buffer.data(), wanted);
        if (n == 0) {
            break;
        }
        digest.Update(buffer.data(), n);
        upload.bytes += n;
    }
    upload.complete = upload.bytes == length;
    upload.sha256 = digest.HexDigest();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the reply, so a client that has its 200 will find the upload in
        // Uploads().
        uploads_.push_back(upload);
    }
    if (upload.complete) {
        Respond(connection, 200, "OK",
                {std::make_shared<const std::string>("received\n"), "text/plain"});
    }
    Note("POST " + path + (upload.complete ? " 200 " : " ended early after ") +
         std::to_string(upload.bytes) + " bytes, sha256 " + upload.sha256);
}

bool PortalServer::SendAll(int connection, const char* bytes, std::size_t length) const {
    std::size_t sent = 0;
    while (sent < length) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = send(connection, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // Other errors are final. A full send buffer (EAGAIN) leads to the wait below, which
            // Stop can end even if the client no longer reads.
            return false;
        } else if (!WaitFor(connection, POLLOUT)) {
            return false;
        }
    }
    return true;
}

void PortalServer::Respond(int connection, int status, const std::string& reason,
                           const Document& document) {
    const std::size_t size = document.body ? document.body->size() : 0;
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nContent-Type: " + document.contentType +
                             "\r\nContent-Length: " + std::to_string(size) +
                             "\r\nConnection: close\r\n\r\n";
    if (SendAll(connection, head.data(), head.size()) && size != 0) {
        SendAll(connection, document.body->data(), size);
    }
    // The client reads to the end of the body, then sees the connection close.
    shutdown(connection, SHUT_WR);
}

void PortalServer::Note(const std::string& line) {
    // Called without mutex_ held, from several threads at once: the callback must cope with
    // overlapping calls, and may itself call Uploads() or Requests().
    if (log_) {
        log_(line);
    }
}

} // namespace PortalSim
