#pragma once

#include <cstddef>
#include <string>

// The test's own end of a loopback TCP connection, closed when it goes. Every call waits
// at most ten seconds.
class LoopbackSocket {
public:
    explicit LoopbackSocket(int fd = -1) : fd_(fd) {}
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    bool Write(const std::string& bytes);
    // Writes what fits once the socket takes data within the wait; 0 when it did not.
    std::size_t WriteSome(const std::string& bytes, int waitMs);
    // False when the peer closed, or the time passed, before `count` bytes arrived.
    bool ReadExactly(std::size_t count, std::string& out);
    // Reads until the text read ends with the delimiter.
    bool ReadUntil(const std::string& delimiter, std::string& out);
    // Reads until the peer closes; false on an error or when the time passed.
    bool ReadUntilClosed(std::string& out);
    void Close();

private:
    // One read of at most `limit` bytes: the count, 0 at the peer's close, -1 otherwise.
    long readSome(char* into, std::size_t limit);

    int fd_;
};

// Listens on 127.0.0.1 at a port the system chose.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned short Port() const { return port_; }
    // Connections accepted from now on advertise a window this small, so that a sender
    // whose peer reads nothing fills the path with a few megabytes.
    void LimitReceiveBuffer(int bytes);
    // A closed socket when nobody connected in time.
    LoopbackSocket Accept();

private:
    int fd_;
    unsigned short port_;
};

// A loopback port where connections are refused: bound and never listening, so that no
// other program takes it while the test runs.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    unsigned short Port() const { return port_; }

private:
    int fd_;
    unsigned short port_;
};

// A port that was free a moment ago, for programs that must be told a number.
unsigned short FreeLoopbackPort();
