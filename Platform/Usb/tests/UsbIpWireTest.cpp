/*
 * Checks the USB/IP encoding and decoding in memory, without sockets. Replies are built with the
 * encoders, spoiled at a chosen offset or cut short, and passed to the reply readers through a
 * callback that stands for the connection. That callback reports NoDevice when the bytes run out,
 * so the tests can tell content that was refused, Malformed, from content that never came. The
 * transfer header is tested apart from this, both for its byte layout and for how much payload a
 * reply may announce.
 */
#include "UsbIpWire.h"
#include "UsbByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Usb::Bytes;
using Usb::UsbResult;
namespace UsbIp = Usb::UsbIp;

// Reads a whole reply from memory, as the client reads it from its socket.
class BufferReader {
public:
    explicit BufferReader(Bytes bytes) : bytes_(std::move(bytes)) {}
    // The returned callable keeps a pointer to this object, so the reader must outlive it.
    // Successive calls continue from the same offset, as reads from a socket would.
    UsbIp::ReadExactly Read() {
        return [this](std::uint8_t* data, std::size_t length) {
            // The offset never passes the size, so the subtraction cannot wrap, whereas adding the
            // length to the offset could. A read that does not fit consumes nothing.
            if (bytes_.size() - offset_ < length) {
                return UsbResult::NoDevice;
            }
            std::memcpy(data, bytes_.data() + offset_, length);
            offset_ += length;
            return UsbResult::Success;
        };
    }

private:
    Bytes bytes_;
    std::size_t offset_ = 0;
};

// Bus 1, device 7, with a single interface, so each such record takes 312 + 4 bytes in a device
// list.
UsbIp::DeviceRecord Camera(const std::string& busId) {
    Usb::UsbDeviceInfo info;
    info.vendorId = 0x3A10;
    info.productId = 0x0101;
    info.configurationValue = 1;
    info.interfaces.push_back({0, 6, 1, 1, {}});
    return UsbIp::RecordFromInfo(info, busId, 1, 7);
}

// Lays out a reply as the 8-byte operation header, a big-endian count in bytes 8 to 11, and the
// records from byte 12 on, each followed by its interfaces.
Bytes Devlist(const std::vector<UsbIp::DeviceRecord>& records) {
    Bytes bytes = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepDevlist, 0});
    bytes.resize(12);
    Usb::PutBe32(&bytes[8], static_cast<std::uint32_t>(records.size()));
    for (const auto& record : records) {
        UsbIp::AppendDeviceRecord(bytes, record, true);
    }
    return bytes;
}

TEST(UsbIpWireTest, DeviceListRecordsAreThreeHundredTwelveBytesAndFourPerInterface) {
    const Bytes bytes = Devlist({Camera("1-1"), Camera("1-2")});
    ASSERT_EQ(12u + 2 * (312u + 4u), bytes.size());
    // 0x138 is 312, or 12 bytes of reply header plus 300 into the first record, where the vendor
    // id sits.
    EXPECT_EQ(0x3A10, Usb::GetBe16(&bytes[0x138]));
    BufferReader reader(bytes);
    std::vector<UsbIp::DeviceRecord> records;
    ASSERT_EQ(UsbResult::Success, UsbIp::ReadDevlistReply(reader.Read(), records));
    ASSERT_EQ(2u, records.size());
    // Checking the second record also proves that the reader stepped over the first one's
    // interface entry; otherwise it would start 4 bytes too early.
    EXPECT_EQ("1-2", records[1].busId);
    EXPECT_EQ(7u, records[1].devNum);
    ASSERT_EQ(1u, records[1].interfaces.size());
    EXPECT_EQ(6, records[1].interfaces[0].interfaceClass);
}

TEST(UsbIpWireTest, DamagedDeviceListsAreRefused) {
    const Bytes good = Devlist({Camera("1-1")});
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        std::size_t keep;
        UsbResult expected;
    };
    // Offsets below 12 hit the reply's header: byte 3 ends the reply code, byte 7 the status, and
    // bytes 8 to 11 hold the count, so 0x7F in byte 8 makes it 0x7F000001. Within the record,
    // 0x100 is the first character of the bus id and 0x137 the interface count, its last byte. The
    // whole reply is 12 + 316 = 328 bytes, so keeping 100 cuts inside the record.
    const Case cases[] = {
        {"reply code", 3, 0x03, good.size(), UsbResult::Malformed},
        {"status", 7, 1, good.size(), UsbResult::Malformed},
        {"count above cap", 8, 0x7F, good.size(), UsbResult::Malformed},
        {"more devices than sent", 11, 2, good.size(), UsbResult::NoDevice},
        {"interfaces above cap", 12 + 0x137, 200, good.size(), UsbResult::Malformed},
        {"empty bus id", 12 + 0x100, 0, good.size(), UsbResult::Malformed},
        {"cut in a record", 0, 0, 100, UsbResult::NoDevice},
        {"cut in the interfaces", 0, 0, good.size() - 2, UsbResult::NoDevice},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // Offset and value both zero mean "change nothing", for the rows that only shorten the
        // reply.
        if (c.offset != 0 || c.value != 0) {
            bytes[c.offset] = c.value;
        }
        bytes.resize(c.keep);
        BufferReader reader(bytes);
        std::vector<UsbIp::DeviceRecord> records;
        EXPECT_EQ(c.expected, UsbIp::ReadDevlistReply(reader.Read(), records)) << c.name;
    }
}

TEST(UsbIpWireTest, ImportReplyWithErrorStatusMeansTheDeviceIsHeld) {
    // The same status of 1 that makes a device list Malformed means Busy here, and no record
    // follows it.
    Bytes refused = UsbIp::EncodeOpHeader({UsbIp::kVersion, UsbIp::kOpRepImport, 1});
    BufferReader reader(refused);
    UsbIp::DeviceRecord record;
    EXPECT_EQ(UsbResult::Busy, UsbIp::ReadImportReply(reader.Read(), record));
}

TEST(UsbIpWireTest, ReplyPayloadIsCheckedAgainstTheRequest) {
    struct Case {
        const char* name;
        std::uint32_t command;
        bool in;
        std::uint32_t actual;
        std::uint32_t packets;
        UsbResult expected;
        std::uint32_t payload;
    };
    // Every row is checked against a request of 512 bytes. An outgoing transfer reports how much
    // was taken but sends no data back, so 4096 is accepted with a payload of 0. A packet count of
    // 0 passes as well as the marker for none, while 3 is refused.
    const Case cases[] = {
        {"in within request", UsbIp::kRetSubmit, true, 512, UsbIp::kNoIsoPackets,
         UsbResult::Success, 512},
        {"in beyond request", UsbIp::kRetSubmit, true, 513, UsbIp::kNoIsoPackets,
         UsbResult::Malformed, 0},
        {"out carries nothing", UsbIp::kRetSubmit, false, 4096, 0, UsbResult::Success, 0},
        {"iso packets", UsbIp::kRetSubmit, true, 8, 3, UsbResult::Malformed, 0},
        {"unlink reply", UsbIp::kRetUnlink, true, 0, 0, UsbResult::Success, 0},
        {"a command", UsbIp::kCmdSubmit, true, 8, UsbIp::kNoIsoPackets, UsbResult::Malformed, 0},
    };
    for (const Case& c : cases) {
        UsbIp::UrbHeader reply;
        reply.command = c.command;
        reply.length = c.actual;
        reply.numberOfPackets = c.packets;
        // A value that no row expects, so a refused reply must actively set the payload to 0.
        std::uint32_t payload = 99;
        EXPECT_EQ(c.expected, UsbIp::ReplyPayloadLength(reply, c.in, 512, payload)) << c.name;
        EXPECT_EQ(c.payload, payload) << c.name;
    }
}

TEST(UsbIpWireTest, UrbHeaderIsFortyEightBigEndianBytes) {
    UsbIp::UrbHeader header;
    header.command = UsbIp::kCmdSubmit;
    header.seqNum = 0x01020304;
    header.setup[0] = 0x80;
    std::uint8_t bytes[UsbIp::kUrbHeaderLength];
    UsbIp::EncodeUrbHeader(header, bytes);
    EXPECT_EQ(1, bytes[3]);
    EXPECT_EQ(0x01, bytes[4]);
    EXPECT_EQ(0x04, bytes[7]);
    // Byte 32 begins the packet count, which the test leaves alone: a fresh header already carries
    // the marker for a transfer without isochronous packets. The setup bytes start at 40.
    EXPECT_EQ(0xFF, bytes[32]);
    EXPECT_EQ(0x80, bytes[40]);
    EXPECT_EQ(0x01020304u, UsbIp::DecodeUrbHeader(bytes).seqNum);
}

} // namespace
