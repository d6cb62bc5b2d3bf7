/*
 * Tests TcpLink on Unix socket pairs within one process, so no network is needed. The write tests
 * make the sending end stop early on purpose and compare what comes out at the other end byte by
 * byte. The waiting test goes through the combinations of data, a closed peer and a wake-up, and
 * then reads to see what state the link was left in.
 */
#include "TcpLink.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Usb::Bytes;
using Usb::UsbResult;

// A link whose sends return as soon as the small socket buffer is full, with part of their
// bytes written: a gathered write must go on from exactly where the last call stopped.
struct ShortWritingPair {
    // Tests must check `ok` before they use the links, since a failed setup step is only recorded
    // there.
    ShortWritingPair() {
        int fds[2];
        ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
        const int size = 4096;
        // Non-blocking mode is what makes a send return with part of its bytes written; the
        // existing flags are read first so that they are kept.
        ok = ok && ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0 &&
             ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK) == 0;
        writer = Usb::TcpLink(fds[0]);
        reader = Usb::TcpLink(fds[1]);
    }
    bool ok = false;
    Usb::TcpLink writer;
    Usb::TcpLink reader;
};

TEST(TcpLinkTest, AGatheredWriteDeliversEveryPieceInOrderThroughShortWrites) {
    // A short piece before one far larger than the send buffer, an empty piece between others,
    // nothing but empty pieces, and a single byte.
    const std::vector<std::vector<std::size_t>> cuts = {
        {48, 2 * 1024 * 1024}, {48, 0, 300000, 1, 70001}, {0, 0}, {1}};
    for (const auto& cut : cuts) {
        ShortWritingPair pair;
        ASSERT_TRUE(pair.ok);
        std::vector<Bytes> buffers;
        Bytes joined;
        for (const std::size_t length : cut) {
            Bytes piece(length);
            for (std::size_t i = 0; i < length; ++i) {
                // The value depends on the offset and on the piece, so lost, repeated or swapped
                // bytes show up. The first byte after a 48-byte piece is 48 * 7 + 1 = 337, stored
                // as 81.
                piece[i] = static_cast<std::uint8_t>((joined.size() + i) * 7 + buffers.size());
            }
            joined.insert(joined.end(), piece.begin(), piece.end());
            buffers.push_back(std::move(piece));
        }
        std::vector<Usb::BytesView> pieces;
        for (const Bytes& buffer : buffers) {
            pieces.push_back({buffer.data(), buffer.size()});
        }
        // Reads to the end of the link, so that a write that sends too much ends as well.
        auto received = std::async(std::launch::async, [&pair, &joined] {
            // This must run beside the write: the socket cannot hold 2 MiB, so the writer gets
            // done only while somebody reads.
            Bytes bytes(joined.size());
            if (pair.reader.ReadExactly(bytes.data(), bytes.size(), 60000) != UsbResult::Success) {
                return Bytes();
            }
            std::uint8_t extra = 0;
            while (pair.reader.ReadExactly(&extra, 1, 60000) == UsbResult::Success) {
                bytes.push_back(extra);
            }
            return bytes;
        });
        EXPECT_EQ(UsbResult::Success, pair.writer.WriteAll(pieces.data(), pieces.size()));
        // Ends the stream, so that the reader's last one-byte read fails now and not after its 60
        // seconds.
        pair.writer.ShutdownWrite();
        EXPECT_EQ(joined, received.get());
    }
}

TEST(TcpLinkTest, AGatheredWriteToAClosedPeerFails) {
    ShortWritingPair pair;
    ASSERT_TRUE(pair.ok);
    // Replaces the reading end with an empty link, so nobody is left to take the bytes.
    pair.reader = Usb::TcpLink();
    const Bytes bytes(100000, 1);
    const Usb::BytesView pieces[] = {{bytes.data(), 48}, {bytes.data(), bytes.size()}};
    // Writing to a closed stream socket can raise SIGPIPE, so this also needs WriteAll to come
    // back with a result.
    EXPECT_EQ(UsbResult::NoDevice, pair.writer.WriteAll(pieces, 2));
}

} // namespace

namespace {

TEST(TcpLinkTest, WaitingForBytesEndsWithTheLinkOrTheWake) {
    struct Case {
        const char* name;
        bool bytesWaiting;
        bool peerClosed;
        bool wake;
        UsbResult expected;
    };
    // Success only means that a read will not block. That is why a closed peer counts as readable,
    // and the read afterwards reports NoDevice. A wake without bytes is a Timeout with `woken`
    // set; when both are present, both are reported.
    const Case cases[] = {
        {"nothing", false, false, false, UsbResult::Timeout},
        {"woken", false, false, true, UsbResult::Timeout},
        {"bytes", true, false, false, UsbResult::Success},
        {"closed", false, true, false, UsbResult::Success},
        {"bytes and woken", true, false, true, UsbResult::Success},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
        Usb::TcpLink link(fds[0]);
        // A starting count of 1 makes the eventfd readable from the outset, so the wake is already
        // pending when the wait begins.
        const int wakeFd = ::eventfd(c.wake ? 1 : 0, EFD_CLOEXEC);
        if (c.bytesWaiting) {
            ASSERT_EQ(1, ::write(fds[1], "x", 1));
        }
        if (c.peerClosed) {
            ::close(fds[1]);
        }
        bool woken = false;
        EXPECT_EQ(c.expected, link.WaitReadable(wakeFd, 20, woken)) << c.name;
        EXPECT_EQ(c.wake, woken) << c.name;
        std::uint8_t byte = 0;
        if (c.bytesWaiting) {
            // The wait must not have consumed the byte it reported.
            EXPECT_EQ(UsbResult::Success, link.ReadExactly(&byte, 1, 100)) << c.name;
        }
        if (c.peerClosed) {
            EXPECT_EQ(UsbResult::NoDevice, link.ReadExactly(&byte, 1, 100)) << c.name;
        } else {
            ::close(fds[1]);
        }
        ::close(wakeFd);
    }
}

} // namespace
