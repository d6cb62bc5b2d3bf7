/*
 * Checks which cameras the driver's probe takes, from the vendor and product texts on the nub. The
 * same table runs twice: once through the registry, where a refused nub goes to the system driver,
 * and once on a bare probe call, where the score is visible. Further tests cover providers of the
 * wrong kind and the cutting of INQUIRY fields into text.
 */
#include "support/KextFixture.h"

#include "IOSCSIPeripheralDeviceType00.h"
#include "RYXDeviceType00.h"

#include <optional>
#include <string>

namespace {

struct ProbeCase {
    const char* name;
    // An empty optional leaves the property off the nub, which differs from an empty text. A
    // missing vendor is refused, a missing product is not.
    std::optional<const char*> vendor;
    std::optional<const char*> product;
    bool taken;
};

// "Stor" and "Mass Storag" stop short of the excluded names, so they are taken. "QUOR " with its
// trailing blank is refused, so padding must be gone before the text becomes a property.
const ProbeCase kProbeCases[] = {
    {"MakerCamera", "QUOR", "DSC-RX Camera", true},
    {"MakerMixedCase", "Quor", "DSC-RX Camera", true},
    {"SecondMaker", "YLDE", "DSC-RX Camera", true},
    {"NoProductIdentification", "QUOR", std::nullopt, true},
    {"ProductShorterThanAnExclusion", "QUOR", "Stor", true},
    {"ProductStorage", "QUOR", "Storage Media", false},
    {"ProductZembrak", "QUOR", "ZEMBRAK-2", false},
    {"ProductMassStorage", "YLDE", "Mass Storage Device", false},
    {"ProductKvt", "Quor", "KVT-100", false},
    {"ProductMassWithoutStorage", "QUOR", "Mass Storag", true},
    {"VendorLowerCase", "quor", "DSC-RX Camera", false},
    {"VendorPadded", "QUOR ", "DSC-RX Camera", false},
    {"OtherVendor", "ACME", "DSC-RX Camera", false},
    {"NoVendorIdentification", std::nullopt, "DSC-RX Camera", false},
};

class ProbeTest : public KextFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, TheMakersCamerasAreTakenAndTheRestStayWithTheSystemDriver) {
    const ProbeCase& probeCase = GetParam();
    const std::shared_ptr<IOService> driver = AttachNub(probeCase.vendor, probeCase.product);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->conformsTo("com_quor_driver_dodudaDeviceInfo00"), probeCase.taken);
    // Holds for both outcomes, because the maker's driver is itself a kind of the system driver.
    EXPECT_TRUE(driver->conformsTo("IOSCSIPeripheralDeviceType00"));
}

TEST_P(ProbeTest, ScoreIsRaisedBy2304WhenTakenAndZeroedOtherwise) {
    const ProbeCase& probeCase = GetParam();
    auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(device_);
    if (probeCase.vendor)
        nub->setProperty("Vendor Identification", *probeCase.vendor);
    if (probeCase.product)
        nub->setProperty("Product Identification", *probeCase.product);
    com_quor_driver_dodudaDeviceInfo00 driver;
    std::int32_t score = 1000;
    IOService* result = driver.probe(nub.get(), &score);
    EXPECT_EQ(result == &driver, probeCase.taken);
    // A start score of 1000 becomes 3304 when the nub is taken and 0 when it is refused.
    EXPECT_EQ(score, probeCase.taken ? 1000 + 2304 : 0);
}

INSTANTIATE_TEST_SUITE_P(Nubs, ProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ProbePropertyTest : public KextFixture {};

TEST_F(ProbePropertyTest, VendorThatIsNoTextIsNotTaken) {
    auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(device_);
    // The property exists but holds a 32-bit number, so the refusal has to come from its type and
    // not from its absence.
    nub->setProperty("Vendor Identification", 0x524F5551, 32);
    com_quor_driver_dodudaDeviceInfo00 driver;
    std::int32_t score = 7;
    EXPECT_EQ(driver.probe(nub.get(), &score), nullptr);
    EXPECT_EQ(score, 0);
}

TEST_F(ProbePropertyTest, ProviderThatIsNoNubIsNotTaken) {
    IOService notANub;
    // The vendor would match, which leaves the provider's class as the reason for the refusal.
    notANub.setProperty("Vendor Identification", "QUOR");
    com_quor_driver_dodudaDeviceInfo00 driver;
    std::int32_t score = 7;
    EXPECT_EQ(driver.probe(&notANub, &score), nullptr);
    EXPECT_EQ(score, 0);
}

TEST_F(ProbePropertyTest, InquiryStringEndsAtTheFirstBlank) {
    const char field[] = "QUOR    ";
    // The size bounds the read, as INQUIRY fields need no terminator: eight characters of "QUOR
    // " give "QUOR", and two of "DSC" give "DS". A size of zero or a null field gives null.
    const auto text = com_quor_driver_dodudaDeviceInfo00::getInquiryString(field, 8);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCStringNoCopy(), "QUOR");
    EXPECT_STREQ(com_quor_driver_dodudaDeviceInfo00::getInquiryString("DSC", 2)->getCStringNoCopy(),
                 "DS");
    EXPECT_EQ(com_quor_driver_dodudaDeviceInfo00::getInquiryString(field, 0), nullptr);
    EXPECT_EQ(com_quor_driver_dodudaDeviceInfo00::getInquiryString(nullptr, 8), nullptr);
}

} // namespace
