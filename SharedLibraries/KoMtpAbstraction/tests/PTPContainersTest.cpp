/*
 * Checks how PTP command, response and event containers are built, read and printed. Requests are
 * filled through setters and compared byte by byte with the container they produce. Responses and
 * events go the other way: `Container` makes raw bytes, `initWithData` turns them into an object
 * or null, and the getters are compared with the values planted there. The read tests are
 * table-driven, so a new boundary case is one more row.
 */
#include "PTPEvent.h"
#include "PTPOperationRequest.h"
#include "PTPOperationResponse.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field and the real size are separate arguments so that a case can make them disagree.
// Both are little-endian fields of a 12-byte header: length at 0, type at 4, code 0x2001 at 6,
// transaction ID 5 at 8.
Bytes Container(std::uint32_t lengthField, std::uint16_t type, std::size_t size) {
    Bytes bytes(size, 0);
    for (std::size_t i = 0; i < 4 && i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(lengthField >> (8 * i));
    }
    if (size >= 6) {
        bytes[4] = static_cast<std::uint8_t>(type);
    }
    // Only whole four-byte slots are filled. With 33 bytes the last slot written starts at 28,
    // because 32 + 4 goes past the end.
    for (std::size_t offset = 12; offset + 4 <= size; offset += 4) {
        bytes[offset] = static_cast<std::uint8_t>(offset); // parameter k holds 12 + 4(k-1)
    }
    if (size >= 12) {
        bytes[6] = 0x01;
        bytes[7] = 0x20;
        bytes[8] = 0x05;
    }
    return bytes;
}

TEST(PTPOperationRequestTest, BuildsTheCommandContainer) {
    PTPOperationRequest request;
    // A request nobody has touched already yields a complete header: length 12, type 1, code and
    // transaction ID 0.
    EXPECT_EQ((Bytes{12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), request.commandBuffer());
    request.setOperationCode(0x9488);
    ASSERT_TRUE(request.setNumberOfParameters(1));
    request.setParameter1(0);
    // One parameter makes 12 + 4 = 16 bytes, and the code 0x9488 goes out low byte first as 0x88,
    // 0x94.
    EXPECT_EQ((Bytes{0x10, 0, 0, 0, 1, 0, 0x88, 0x94, 0, 0, 0, 0, 0, 0, 0, 0}),
              request.commandBuffer());
}

TEST(PTPOperationRequestTest, CarriesAtMostFiveParameters) {
    PTPOperationRequest request;
    request.setOperationCode(0x1002);
    request.setTransactionID(0x01020304);
    // The slots are set before the count, which must not clear them.
    request.setParameter1(0x11);
    request.setParameter5(0x55);
    ASSERT_TRUE(request.setNumberOfParameters(5));
    // A refused count must leave the earlier one in place, hence the check for 5 on the next line.
    EXPECT_FALSE(request.setNumberOfParameters(6));
    EXPECT_EQ(5, request.numberOfParameters());
    const Bytes bytes = request.commandBuffer();
    ASSERT_EQ(32u, bytes.size());
    EXPECT_EQ(32, bytes[0]);
    EXPECT_EQ(0x04, bytes[8]);
    EXPECT_EQ(0x01, bytes[11]);
    EXPECT_EQ(0x11, bytes[12]);
    // Parameter 5 starts at 12 + 4 * 4 = 28, the last slot of the 32 bytes.
    EXPECT_EQ(0x55, bytes[28]);
    // Slots keep their values whatever the count says.
    ASSERT_TRUE(request.setNumberOfParameters(0));
    EXPECT_EQ(0x55u, request.parameter5());
    EXPECT_EQ(12u, request.commandBuffer().size());
}

// One row for both read tests: the container to make, whether it must be accepted, and the
// parameter count expected then.
struct ReadCase {
    const char* name;
    std::uint32_t lengthField;
    std::uint16_t type;
    std::size_t size;
    bool read;
    int parameters;
};

// The count comes from the length field, not from the bytes handed over: 14 leaves two odd bytes
// and gives 0 parameters, and 16 within 32 bytes gives 1.
TEST(PTPOperationResponseTest, ReadsOnlyValidResponseContainers) {
    const ReadCase cases[] = {
        {"twelve bytes", 12, 3, 12, true, 0},
        {"length 14", 14, 3, 14, true, 0},
        {"length 16", 16, 3, 16, true, 1},
        {"thirty-two bytes", 32, 3, 32, true, 5},
        {"length below the bytes", 16, 3, 32, true, 1},
        {"eleven bytes", 11, 3, 11, false, 0},
        {"thirty-three bytes", 32, 3, 33, false, 0},
        {"length 36", 36, 3, 32, false, 0},
        {"length 8", 8, 3, 12, false, 0},
        {"length beyond the bytes", 20, 3, 16, false, 0},
        {"data type", 12, 2, 12, false, 0},
        {"command type", 12, 1, 12, false, 0},
        {"event type", 12, 4, 12, false, 0},
    };
    for (const ReadCase& c : cases) {
        const Bytes bytes = Container(c.lengthField, c.type, c.size);
        const auto response = PTPOperationResponse::initWithData(bytes.data(), bytes.size());
        // A fatal check, since going on after a wrong result would tell nothing about the fields.
        ASSERT_EQ(c.read, response != nullptr) << c.name;
        if (response) {
            EXPECT_EQ(0x2001, response->responseCode()) << c.name;
            EXPECT_EQ(5u, response->transactionID()) << c.name;
            EXPECT_EQ(c.parameters, response->numberOfParameters()) << c.name;
            const std::uint32_t got[] = {response->parameter1(), response->parameter2(),
                                         response->parameter3(), response->parameter4(),
                                         response->parameter5()};
            for (int k = 0; k < 5; ++k) {
                // Slots past the count must read 0 even when the buffer has bytes there. In the
                // case of length 16 in 32 bytes, slot 0 is 12 while the planted 16, 20, 24 and 28
                // stay unread.
                EXPECT_EQ(k < c.parameters ? 12u + 4u * k : 0u, got[k]) << c.name << " slot " << k;
            }
        }
    }
    EXPECT_EQ(nullptr, PTPOperationResponse::initWithData(nullptr, 12));
}

// Events stop at three parameters, 12 + 3 * 4 = 24 bytes, so 28 is refused here although a
// response of that size would fit its limit of 32.
TEST(PTPEventTest, ReadsOnlyValidEventContainers) {
    const ReadCase cases[] = {
        {"twelve bytes", 12, 4, 12, true, 0},        {"twenty-four bytes", 24, 4, 24, true, 3},
        {"twenty-eight bytes", 28, 4, 28, false, 0}, {"length 28 in 24 bytes", 28, 4, 24, false, 0},
        {"response type", 12, 3, 12, false, 0},
    };
    for (const ReadCase& c : cases) {
        const Bytes bytes = Container(c.lengthField, c.type, c.size);
        const auto event = PTPEvent::initWithData(bytes.data(), bytes.size());
        ASSERT_EQ(c.read, event != nullptr) << c.name;
        if (event) {
            EXPECT_EQ(c.parameters, event->numberOfParameters()) << c.name;
            // Parameter 3 lies at offset 20 and holds that same number.
            EXPECT_EQ(c.parameters == 3 ? 20u : 0u, event->parameter3()) << c.name;
        }
    }
}

TEST(PTPContainersTest, DescriptionListsTheFieldsAndTheCountedParameters) {
    const Bytes bytes = Container(20, 3, 20);
    const auto response = PTPOperationResponse::initWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(response);
    char head[64];
    // The text contains the object's address, which differs between runs, so the expected heading
    // is made from the live pointer.
    std::snprintf(head, sizeof head, "\nPTPOperationResponse <%p>:\n",
                  static_cast<const void*>(response.get()));
    EXPECT_EQ(std::string(head) + "  responseCode        : 0x2001\n"
                                  "  transactionID       : 0x00000005\n"
                                  "  numberOfParameters  : 2\n"
                                  "  parameters          : 0x0000000C\n"
                                  "  parameters          : 0x00000010\n"
                                  "\n",
              response->description());
    PTPOperationRequest request;
    request.setOperationCode(0x948C);
    // Hex letters are lower case here, unlike the upper-case parameters in the response's text
    // above.
    EXPECT_NE(std::string::npos, request.description().find("  operationCode       : 0x948c\n"));
}

} // namespace
