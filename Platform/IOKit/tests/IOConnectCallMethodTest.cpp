/*
 * Tests the path of a call from the user-side functions, through a connection handle, to a method
 * of a user client. The fixture opens a service whose factory creates an EchoClient, and CallEcho
 * sends calls of a chosen shape to it. The client records its input and the number of calls, so a
 * test can tell a refused call from one that ran. The remaining tests cover the life of handles
 * and connections, including release, closing and failed opens.
 */
#include "IOKitUser.h"
#include "IOUserClient.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A user client with one method: it records what it was given, then scribbles over its
// input copy and answers with as many bytes and scalars as it is told to.
class EchoClient : public IOUserClient {
public:
    IOReturn externalMethod(std::uint32_t selector, IOExternalMethodArguments* arguments,
                            const IOExternalMethodDispatch* dispatch, OSObject* target,
                            void* reference) override {
        // The row takes 1 scalar and 4 bytes in, and gives 2 scalars and 8 bytes out. Other
        // selectors keep the dispatch passed in, and without one the base class answers
        // kIOReturnUnsupported.
        static const IOExternalMethodDispatch echo = {&EchoClient::Echo, 1, 4, 2, 8};
        if (selector == 0)
            dispatch = &echo;
        return IOUserClient::externalMethod(selector, arguments, dispatch, target, reference);
    }

    static IOReturn Echo(OSObject* target, void*, IOExternalMethodArguments* arguments) {
        // The cast relies on the base class passing the client itself when no target is given.
        auto* self = dynamic_cast<EchoClient*>(target);
        const auto* in = static_cast<const std::uint8_t*>(arguments->structureInput);
        self->seenInput.assign(in, in + arguments->structureInputSize);
        self->seenScalar = arguments->scalarInput[0];
        // Clearing 4 bytes stays within the input because the row admits exactly that size.
        std::memset(const_cast<void*>(arguments->structureInput), 0, 4);
        auto* out = static_cast<std::uint8_t*>(arguments->structureOutput);
        // The room is filled before its size is replaced by answerSize. In the other order an
        // answerSize of 4096 would write far past the 8 bytes available.
        for (std::uint32_t i = 0; i < arguments->structureOutputSize; ++i)
            out[i] = static_cast<std::uint8_t>(0xA0 + i);
        arguments->structureOutputSize = self->answerSize;
        arguments->scalarOutput[0] = 41;
        arguments->scalarOutput[1] = 42;
        // Both scalars are written but one is reported, so a test can check that the second does
        // not reach the caller.
        arguments->scalarOutputCount = 1;
        ++self->calls;
        return kIOReturnSuccess;
    }

    Bytes seenInput;
    std::uint64_t seenScalar = 0;
    std::uint32_t answerSize = 8;
    int calls = 0;
    int closes = 0;

    // Counts the close, then lets the base class terminate the client.
    IOReturn clientClose() override {
        ++closes;
        return IOUserClient::clientClose();
    }
};

class IOConnectCallMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_shared<IOService>();
        // The factory keeps the client it creates in client_, which lets tests set its answer and
        // read what it saw.
        service_->setUserClientFactory([this] {
            client_ = std::make_shared<EchoClient>();
            return client_;
        });
        serviceHandle_ = IOObjectHandleFor(service_);
        ASSERT_EQ(IOServiceOpen(serviceHandle_, mach_task_self(), 0, &connection_),
                  kIOReturnSuccess);
    }
    // A test may have closed the connection already; the second close is then refused, and its
    // result is ignored here.
    void TearDown() override {
        IOServiceClose(connection_);
        IOObjectRelease(serviceHandle_);
    }

    IOReturn CallEcho(std::uint32_t scalarsIn, std::size_t structIn, std::uint32_t scalarsOut,
                      std::size_t structOut) {
        std::vector<std::uint64_t> scalars(scalarsIn, 7);
        input_.assign(structIn, 0x55);
        // The 16 extra bytes of 0xEE and the two extra scalars lie beyond the sizes passed to the
        // call, so a write past the room shows up in them.
        output_.assign(structOut + 16, 0xEE);
        scalarsOut_.assign(scalarsOut + 2, 0);
        scalarCount_ = scalarsOut;
        outSize_ = structOut;
        return IOConnectCallMethod(connection_, 0, scalars.data(), scalarsIn, input_.data(),
                                   structIn, scalarsOut_.data(), &scalarCount_, output_.data(),
                                   &outSize_);
    }

    std::shared_ptr<IOService> service_;
    std::shared_ptr<EchoClient> client_;
    io_service_t serviceHandle_ = IO_OBJECT_NULL;
    io_connect_t connection_ = IO_OBJECT_NULL;
    Bytes input_;
    Bytes output_;
    std::vector<std::uint64_t> scalarsOut_;
    std::uint32_t scalarCount_ = 0;
    std::size_t outSize_ = 0;
};

TEST_F(IOConnectCallMethodTest, StructuresCrossAsCopiesAndComeBackAtTheWrittenSize) {
    client_->answerSize = 5;
    ASSERT_EQ(CallEcho(1, 4, 2, 8), kIOReturnSuccess);
    EXPECT_EQ(client_->seenInput, Bytes(4, 0x55));
    EXPECT_EQ(client_->seenScalar, 7u);
    // The method scribbled on its copy, not on the caller's bytes.
    EXPECT_EQ(input_, Bytes(4, 0x55));
    EXPECT_EQ(outSize_, 5u);
    // Looks one byte beyond the answer: five bytes are copied back and the sixth is still 0xEE,
    // though the method filled all eight.
    EXPECT_EQ(Bytes(output_.begin(), output_.begin() + 6),
              (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xEE}));
    EXPECT_EQ(scalarCount_, 1u);
    EXPECT_EQ(scalarsOut_[0], 41u);
    EXPECT_EQ(scalarsOut_[1], 0u);
}

TEST_F(IOConnectCallMethodTest, AnAnswerLargerThanTheRoomIsCutToTheRoom) {
    client_->answerSize = 4096;
    ASSERT_EQ(CallEcho(1, 4, 2, 8), kIOReturnSuccess);
    // The method claims 4096 bytes, but the caller offered 8. The size is cut to 8 and the byte
    // after the room is untouched.
    EXPECT_EQ(outSize_, 8u);
    EXPECT_EQ(output_[8], 0xEE);
}

TEST_F(IOConnectCallMethodTest, ExactTableCheckRefusesEveryOtherShape) {
    // The accepted shape is {1, 4, 2, 8}. Each row here is off by one in a single number, both
    // below and above, so neither smaller nor larger sizes pass.
    const struct {
        std::uint32_t scalarsIn;
        std::size_t structIn;
        std::uint32_t scalarsOut;
        std::size_t structOut;
    } shapes[] = {{0, 4, 2, 8}, {2, 4, 2, 8}, {1, 3, 2, 8}, {1, 5, 2, 8},
                  {1, 4, 1, 8}, {1, 4, 3, 8}, {1, 4, 2, 7}, {1, 4, 2, 9}};
    for (const auto& shape : shapes)
        EXPECT_EQ(CallEcho(shape.scalarsIn, shape.structIn, shape.scalarsOut, shape.structOut),
                  kIOReturnBadArgument);
    EXPECT_EQ(client_->calls, 0);
}

TEST_F(IOConnectCallMethodTest, SelectorWithoutARowIsUnsupported) {
    std::size_t none = 0;
    EXPECT_EQ(IOConnectCallMethod(connection_, 1, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                  &none),
              kIOReturnUnsupported);
}

TEST_F(IOConnectCallMethodTest, CountsWithoutTheirBytesAndOversizedStructuresAreRefused) {
    const std::uint64_t scalar = 1;
    std::uint8_t bytes[4] = {};
    std::size_t outSize = 8;
    // The first call claims a scalar without its address, the second four input bytes, the third
    // eight output bytes. The last one passes a structure one byte over the maximum.
    EXPECT_EQ(IOConnectCallMethod(connection_, 0, nullptr, 1, bytes, 4, nullptr, nullptr, bytes,
                                  &outSize),
              kIOReturnBadArgument);
    EXPECT_EQ(IOConnectCallMethod(connection_, 0, &scalar, 1, nullptr, 4, nullptr, nullptr, bytes,
                                  &outSize),
              kIOReturnBadArgument);
    EXPECT_EQ(IOConnectCallMethod(connection_, 0, &scalar, 1, bytes, 4, nullptr, nullptr, nullptr,
                                  &outSize),
              kIOReturnBadArgument);
    Bytes huge(kIOConnectMaxStructureSize + 1);
    EXPECT_EQ(IOConnectCallMethod(connection_, 0, &scalar, 1, huge.data(), huge.size(), nullptr,
                                  nullptr, bytes, &outSize),
              kIOReturnBadArgument);
    EXPECT_EQ(client_->calls, 0);
}

TEST_F(IOConnectCallMethodTest, ClosedOrUnknownConnectionsAreRefused) {
    ASSERT_EQ(IOServiceClose(connection_), kIOReturnSuccess);
    EXPECT_EQ(client_->closes, 1);
    EXPECT_TRUE(client_->isInactive());
    EXPECT_EQ(CallEcho(1, 4, 2, 8), kIOReturnBadArgument);
    // A second close must fail without reaching the client, so closes remains 1 at the end.
    EXPECT_EQ(IOServiceClose(connection_), kIOReturnBadArgument);
    // A service handle is no connection.
    EXPECT_EQ(IOServiceClose(serviceHandle_), kIOReturnBadArgument);
    EXPECT_EQ(client_->closes, 1);
}

TEST(IOObjectHandleTest, LastReleaseForgetsTheHandleAndFreesTheObject) {
    auto object = std::make_shared<IOService>();
    const std::weak_ptr<IOService> watch = object;
    // The object is moved in, leaving the handle as its sole owner; the weak pointer watches
    // without keeping it alive. The handle starts with one reference, so after one retain the
    // first release leaves the object and the second frees it.
    const io_object_t handle = IOObjectHandleFor(std::move(object));
    ASSERT_NE(handle, IO_OBJECT_NULL);
    EXPECT_EQ(IOObjectRetain(handle), kIOReturnSuccess);
    EXPECT_EQ(IOObjectRelease(handle), kIOReturnSuccess);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(IOObjectRelease(handle), kIOReturnSuccess);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(IOObjectRelease(handle), kIOReturnBadArgument);
    EXPECT_EQ(IOObjectRetain(handle), kIOReturnBadArgument);
}

TEST(IOServiceOpenTest, ServiceWithoutUserClientOrHandleIsRefused) {
    const io_service_t handle = IOObjectHandleFor(std::make_shared<IOService>());
    // The 77 is there to be overwritten: a refused open must leave IO_OBJECT_NULL, not the old
    // value.
    io_connect_t connection = 77;
    EXPECT_EQ(IOServiceOpen(handle, mach_task_self(), 0, &connection), kIOReturnUnsupported);
    EXPECT_EQ(connection, IO_OBJECT_NULL);
    EXPECT_EQ(IOServiceOpen(0xFFFFFFF0, mach_task_self(), 0, &connection), kIOReturnBadArgument);
    IOObjectRelease(handle);
}

} // namespace
