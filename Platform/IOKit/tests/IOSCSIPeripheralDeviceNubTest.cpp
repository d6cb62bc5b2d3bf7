/*
 * Drives the nub's SCSI tasks through a scripted transport that records each request, so tests see
 * both what reached the device and what came back. Most tests take a task from a nub limited to
 * two, fill it, pass it to SendCommand and read the outcome from the response and the task's
 * fields. The inquiry tests let withInquiry build the nub instead: it sends one command and turns
 * the answer into properties, or gives null.
 */
#include "IOSCSIPeripheralDeviceNub.h"
#include "IOBufferMemoryDescriptor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class FunctionTransport : public SCSIDeviceTransport {
public:
    // While this is empty, Execute returns a default result, which the nub reports as a delivery
    // failure.
    std::function<SCSITransportResult(const SCSITransportRequest&)> answer;
    std::vector<SCSITransportRequest> requests;

    SCSITransportResult Execute(const SCSITransportRequest& request) override {
        // Recorded before the answer is made, so a test can count requests whatever their outcome.
        requests.push_back(request);
        return answer ? answer(request) : SCSITransportResult{};
    }
};

// The service response is TASK_COMPLETE for every status, CHECK CONDITION included, because the
// device did finish the task. A command that got no answer is a default SCSITransportResult
// instead.
SCSITransportResult Complete(SCSITaskStatus status, std::uint64_t transferred = 0,
                             Bytes sense = {}) {
    SCSITransportResult result;
    result.serviceResponse = kSCSIServiceResponse_TASK_COMPLETE;
    result.status = status;
    result.transferredCount = transferred;
    result.senseData = std::move(sense);
    return result;
}

class NubTest : public ::testing::Test {
protected:
    // One of the nub's two tasks must be free, as the new task is filled at once.
    SCSITaskIdentifier Task(Bytes cdb, std::uint8_t direction,
                            std::shared_ptr<IOMemoryDescriptor> buffer, std::uint64_t count) {
        auto task = nub_->GetSCSITask();
        task->commandDescriptorBlock = std::move(cdb);
        task->direction = direction;
        task->dataBuffer = std::move(buffer);
        task->requestedTransferCount = count;
        return task;
    }

    // SendCommand refuses a data transfer whose buffer is not prepared, so tests that expect a
    // request to go out use this.
    std::shared_ptr<IOBufferMemoryDescriptor> Prepared(IOByteCount size) {
        auto buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, size);
        buffer->prepare();
        return buffer;
    }

    // Must stay declared before nub_: members are initialised in declaration order, and the nub's
    // initialiser reads this pointer.
    const std::shared_ptr<FunctionTransport> transport_ = std::make_shared<FunctionTransport>();
    const std::shared_ptr<IOSCSIPeripheralDeviceNub> nub_ =
        std::make_shared<IOSCSIPeripheralDeviceNub>(transport_, 2);
};

TEST_F(NubTest, TasksAreLimitedAndComeBackWhenReleased) {
    auto first = nub_->GetSCSITask();
    auto second = nub_->GetSCSITask();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(nub_->GetSCSITask(), nullptr);
    nub_->ReleaseSCSITask(first);
    // Two tasks taken and one released leave one outstanding, which makes room for another under
    // the limit of two.
    EXPECT_EQ(nub_->OutstandingTasks(), 1u);
    EXPECT_NE(nub_->GetSCSITask(), nullptr);
}

// Each row breaks one rule and keeps the others. CountBeyondBuffer, for example, has a valid
// direction and a prepared 16-byte buffer but asks for 17 bytes.
struct UnsendableCase {
    const char* name;
    Bytes cdb;
    // A plain number, so that a value outside the defined directions, such as 3, can be tried.
    std::uint8_t direction;
    IOByteCount bufferSize; // 0: no buffer
    bool prepared;
    std::uint64_t count;
};

// NubTest is already a gtest Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class UnsendableTest : public NubTest, public ::testing::WithParamInterface<UnsendableCase> {};

TEST_P(UnsendableTest, TaskThatDoesNotHoldTogetherNeverReachesTheDevice) {
    const UnsendableCase& unsendable = GetParam();
    std::shared_ptr<IOBufferMemoryDescriptor> buffer;
    if (unsendable.bufferSize != 0) {
        buffer = IOBufferMemoryDescriptor::inTaskWithOptions(0, 0, unsendable.bufferSize);
        if (unsendable.prepared)
            buffer->prepare();
    }
    const auto task = Task(unsendable.cdb, unsendable.direction, buffer, unsendable.count);
    EXPECT_EQ(nub_->SendCommand(task, 100),
              kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE);
    // The failure alone could also come from the transport's default result; the empty list shows
    // that the nub refused the task before sending.
    EXPECT_TRUE(transport_->requests.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, UnsendableTest,
    ::testing::Values(UnsendableCase{"EightByteCdb", Bytes(8), 0, 0, false, 0},
                      UnsendableCase{"EmptyCdb", Bytes{}, 0, 0, false, 0},
                      UnsendableCase{"UnknownDirection", Bytes(6), 3, 16, true, 16},
                      UnsendableCase{"NoBuffer", Bytes(6), 2, 0, false, 16},
                      UnsendableCase{"UnpreparedBuffer", Bytes(6), 1, 16, false, 16},
                      UnsendableCase{"CountBeyondBuffer", Bytes(10), 2, 16, true, 17}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NubTest, NoDataDirectionSendsNoBufferWhateverTheTaskHolds) {
    transport_->answer = [](const SCSITransportRequest&) { return Complete(kSCSITaskStatus_GOOD); };
    // Buffer and count are valid here, so their absence from the request can only come from the
    // direction.
    const auto task = Task(Bytes(6), kSCSIDataTransfer_NoDataTransfer, Prepared(16), 16);
    EXPECT_EQ(nub_->SendCommand(task, 100), kSCSIServiceResponse_TASK_COMPLETE);
    ASSERT_EQ(transport_->requests.size(), 1u);
    EXPECT_EQ(transport_->requests[0].buffer, nullptr);
    EXPECT_EQ(transport_->requests[0].requestedTransferCount, 0u);
}

TEST_F(NubTest, OutcomeIsBoundedByWhatTheTaskAskedAndCanHold) {
    // The device claims 1,048,576 bytes and 4000 bytes of sense data. The task asked for 32 in a
    // 64-byte buffer, so the count is cut to 32, the amount asked for and not the buffer's size,
    // and the sense data to its maximum.
    transport_->answer = [](const SCSITransportRequest&) {
        return Complete(kSCSITaskStatus_CHECK_CONDITION, 1u << 20, Bytes(4000, 0x70));
    };
    const auto task = Task(Bytes(12), kSCSIDataTransfer_FromTargetToInitiator, Prepared(64), 32);
    EXPECT_EQ(nub_->SendCommand(task, 2500), kSCSIServiceResponse_TASK_COMPLETE);
    EXPECT_EQ(task->status, kSCSITaskStatus_CHECK_CONDITION);
    EXPECT_EQ(task->realizedTransferCount, 32u);
    EXPECT_EQ(task->autoSenseData.size(), kSCSITaskMaxSenseDataSize);
    ASSERT_EQ(transport_->requests.size(), 1u);
    EXPECT_EQ(transport_->requests[0].timeoutMs, 2500u);
    EXPECT_EQ(transport_->requests[0].requestedTransferCount, 32u);
}

TEST_F(NubTest, ANewSendForgetsTheLastOutcome) {
    transport_->answer = [](const SCSITransportRequest&) {
        return Complete(kSCSITaskStatus_CHECK_CONDITION, 0, Bytes(18, 1));
    };
    const auto task = Task(Bytes(6), 0, nullptr, 0);
    nub_->SendCommand(task, 100);
    // The second send gets no answer. Unless the task is cleared first, the 18 sense bytes and the
    // status of the first send would pass for the outcome of this one.
    transport_->answer = nullptr;
    EXPECT_EQ(nub_->SendCommand(task, 100),
              kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE);
    EXPECT_TRUE(task->autoSenseData.empty());
    EXPECT_EQ(task->status, kSCSITaskStatus_No_Status);
}

TEST_F(NubTest, GoneDeviceGetsNoTasksAndNothingSent) {
    // Taken before the termination, since a terminated nub hands out no tasks. This also covers a
    // task that a driver still holds when the device goes.
    const auto task = Task(Bytes(6), 0, nullptr, 0);
    nub_->terminate();
    EXPECT_EQ(nub_->GetSCSITask(), nullptr);
    EXPECT_EQ(nub_->SendCommand(task, 100),
              kSCSIServiceResponse_SERVICE_DELIVERY_OR_TARGET_FAILURE);
    EXPECT_TRUE(transport_->requests.empty());
}

// Builds a standard 36-byte INQUIRY answer: vendor at byte 8, product at byte 16, the rest left as
// spaces, as SCSI pads its text fields. The vendor must fit in 8 characters and the product in 16.
Bytes InquiryAnswer(std::uint8_t type, const std::string& vendor, const std::string& product) {
    Bytes answer(36, ' ');
    answer[0] = type;
    answer[1] = 0x80;
    std::copy(vendor.begin(), vendor.end(), answer.begin() + 8);
    std::copy(product.begin(), product.end(), answer.begin() + 16);
    return answer;
}

std::string Text(const IOSCSIPeripheralDeviceNub& nub, const char* key) {
    const auto text = std::dynamic_pointer_cast<OSString>(nub.getProperty(key));
    return text == nullptr ? "<none>" : text->getCStringNoCopy();
}

struct InquiryCase {
    const char* name;
    // Set apart from the bytes in `answer`, so a row can deliver 36 bytes but report fewer. The
    // product field covers bytes 16 to 31, so a count of 31 ends one byte short of it and no nub
    // is made.
    SCSITransportResult reply;
    Bytes answer;
    bool made;
    std::string vendor;
    std::string product;
    // The device type is the low five bits of the first answer byte: 0x25 gives 5.
    std::uint64_t type;
};

const InquiryCase kInquiryCases[] = {
    {"Camera", Complete(kSCSITaskStatus_GOOD, 36), InquiryAnswer(0, "QUOR", "DSC-RX Camera"), true,
     "QUOR", "DSC-RX Camera", 0},
    {"OtherDeviceType", Complete(kSCSITaskStatus_GOOD, 36), InquiryAnswer(0x25, "YLDE", "Disc"),
     true, "YLDE", "Disc", 5},
    {"BlankVendor", Complete(kSCSITaskStatus_GOOD, 36), InquiryAnswer(0, "", "P"), true, "", "P",
     0},
    {"AnswerEndingInTheProductField", Complete(kSCSITaskStatus_GOOD, 31),
     InquiryAnswer(0, "QUOR", "X"), false, "", "", 0},
    {"CheckCondition", Complete(kSCSITaskStatus_CHECK_CONDITION, 36), InquiryAnswer(0, "QUOR", "X"),
     false, "", "", 0},
    {"NoAnswer", SCSITransportResult{}, Bytes{}, false, "", "", 0},
};

class InquiryTest : public NubTest, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(InquiryTest, NubCarriesTheDevicesInquiryTexts) {
    const InquiryCase& inquiry = GetParam();
    transport_->answer = [&inquiry](const SCSITransportRequest& request) {
        // The data goes into the buffer before the reply is returned, as the nub reads it once the
        // command has completed.
        request.buffer->writeBytes(0, inquiry.answer.data(), inquiry.answer.size());
        return inquiry.reply;
    };
    const auto nub = IOSCSIPeripheralDeviceNub::withInquiry(transport_, 3000);
    ASSERT_EQ(transport_->requests.size(), 1u);
    // INQUIRY with an allocation length of 36 in its fifth byte, the size of the standard answer.
    EXPECT_EQ(transport_->requests[0].commandDescriptorBlock, (Bytes{0x12, 0, 0, 0, 36, 0}));
    EXPECT_EQ(transport_->requests[0].direction, kSCSIDataTransfer_FromTargetToInitiator);
    EXPECT_EQ(transport_->requests[0].requestedTransferCount, 36u);
    // Compared both ways, so a row fails when a nub is missing and also when one is made from an
    // answer that should be rejected.
    ASSERT_EQ(nub != nullptr, inquiry.made);
    if (!inquiry.made)
        return;
    EXPECT_EQ(Text(*nub, "Vendor Identification"), inquiry.vendor);
    EXPECT_EQ(Text(*nub, "Product Identification"), inquiry.product);
    EXPECT_TRUE(nub->getProperty("Peripheral Device Type")
                    ->isEqualTo(OSNumber::withNumber(inquiry.type, 8).get()));
}

INSTANTIATE_TEST_SUITE_P(Answers, InquiryTest, ::testing::ValuesIn(kInquiryCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
