/*
 * Runs driver matching on nubs and checks the calls that drivers receive, in order. The fixture
 * registers personalities whose factory builds a recording driver; registerService probes the
 * matching ones, starts the best and returns the one that stays, or null. Drivers write to one
 * event list shared with the fixture, which the tests compare with the expected sequence. The
 * remaining tests use plain services and entries, without a registry, for opening, properties and
 * attachment.
 */
#include "IORegistry.h"
#include "IOSCSIPeripheralDeviceNub.h"
#include "IOSCSIPeripheralDeviceType00.h"
#include "IOUserClient.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A driver that probes and starts as it is told and records what happened to it.
class RecordingDriver : public IOService {
public:
    static const OSMetaClass gMetaClass;
    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    RecordingDriver(std::string name, bool probes, std::int32_t bonus, bool starts,
                    std::vector<std::string>* events)
        : name_(std::move(name)), probes_(probes), bonus_(bonus), starts_(starts), events_(events) {
    }

    // A null return takes the driver out of the running. Otherwise the bonus is added to the
    // caller's score, so a driver can raise its rank after seeing the provider.
    IOService* probe(IOService* provider, std::int32_t* score) override {
        events_->push_back(name_ + " probe");
        if (!probes_)
            return nullptr;
        *score += bonus_;
        return IOService::probe(provider, score);
    }
    // The event is recorded before the flag is looked at, so a refused start shows in the list
    // too. The base class start is skipped in that case.
    bool start(IOService* provider) override {
        events_->push_back(name_ + " start");
        return starts_ && IOService::start(provider);
    }
    void stop(IOService*) override { events_->push_back(name_ + " stop"); }
    bool didTerminate(IOService* provider, IOOptionBits options, bool* defer) override {
        events_->push_back(name_ + " didTerminate");
        return IOService::didTerminate(provider, options, defer);
    }

private:
    std::string name_;
    bool probes_;
    std::int32_t bonus_;
    bool starts_;
    // Borrowed from the fixture, not owned.
    std::vector<std::string>* events_;
};

// The second argument links the class to its parent, so a RecordingDriver also counts as an
// IOService.
const OSMetaClass RecordingDriver::gMetaClass("RecordingDriver", &IOService::gMetaClass);

class IORegistryTest : public ::testing::Test {
protected:
    // The personality names a provider class and no properties, so it matches any nub of that
    // class.
    void Add(const std::string& name, std::int32_t score, bool probes, std::int32_t bonus,
             bool starts) {
        IOPersonality personality;
        personality.bundleIdentifier = "test." + name;
        personality.providerClass = "IOSCSIPeripheralDeviceNub";
        personality.probeScore = score;
        // The factory runs later, inside registerService, so it keeps copies of the arguments. It
        // reaches events_ through the captured fixture pointer.
        personality.makeDriver = [=] {
            return std::make_shared<RecordingDriver>(name, probes, bonus, starts, &events_);
        };
        registry_.addPersonality(personality);
    }

    // Type 0 is what the system personality matches on. The transport is null because the tests
    // here send no command themselves.
    std::shared_ptr<IOSCSIPeripheralDeviceNub> Nub() {
        auto nub = std::make_shared<IOSCSIPeripheralDeviceNub>(nullptr);
        nub->setProperty("Peripheral Device Type", 0, 8);
        return nub;
    }

    // Gives an empty string when the property is missing or is not a string. The driver must not
    // be null, so tests assert that first.
    std::string BundleOf(const std::shared_ptr<IOService>& driver) {
        const auto bundle =
            std::dynamic_pointer_cast<OSString>(driver->getProperty("CFBundleIdentifier"));
        return bundle == nullptr ? "" : bundle->getCStringNoCopy();
    }

    IORegistry registry_;
    std::vector<std::string> events_;
};

TEST_F(IORegistryTest, HighestScoreThatStartsStaysAndTheOthersAreDetached) {
    // Probing follows the order of adding, not the score. "refuses" has the highest score but
    // drops out in its probe; "high" ends at 100 + 2304 = 2404 and beats "low" at 100, which is
    // then never started.
    Add("low", 100, true, 0, true);
    Add("refuses", 5000, false, 0, true);
    Add("high", 100, true, 2304, true);
    const auto nub = Nub();
    const auto driver = registry_.registerService(nub, registry_.getRoot());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(BundleOf(driver), "test.high");
    // One child is left: drivers that lost or refused do not stay attached to the nub.
    EXPECT_EQ(nub->getChildEntries().size(), 1u);
    EXPECT_EQ(driver->getProvider(), nub);
    EXPECT_EQ(nub->getProvider(), registry_.getRoot());
    EXPECT_EQ(events_,
              (std::vector<std::string>{"low probe", "refuses probe", "high probe", "high start"}));
}

TEST_F(IORegistryTest, DriverThatFailsToStartGivesWayToTheNext) {
    // "first" ranks ahead, 200 against 100, but its start returns false, so the registry goes on
    // to the next candidate.
    Add("first", 200, true, 0, false);
    Add("second", 100, true, 0, true);
    const auto driver = registry_.registerService(Nub(), registry_.getRoot());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(BundleOf(driver), "test.second");
}

TEST_F(IORegistryTest, OnlyProvidersOfTheClassWithTheMatchingPropertiesAreTried) {
    registry_.addPersonality(IOSCSIPeripheralDeviceType00::SystemPersonality());
    auto otherType = Nub();
    // The class fits but the type property, 5 instead of 0, does not. The plain IOService below
    // fails on the class instead.
    otherType->setProperty("Peripheral Device Type", 5, 8);
    EXPECT_EQ(registry_.registerService(otherType, registry_.getRoot()), nullptr);
    EXPECT_EQ(registry_.registerService(std::make_shared<IOService>(), registry_.getRoot()),
              nullptr);
    const auto driver = registry_.registerService(Nub(), registry_.getRoot());
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->conformsTo("IOSCSIPeripheralDeviceType00"));
    EXPECT_TRUE(driver->conformsTo("IOService"));
    EXPECT_FALSE(driver->conformsTo("IOUserClient"));
}

TEST_F(IORegistryTest, TerminatingAProviderTerminatesWhatIsAboveItFirst) {
    Add("driver", 0, true, 0, true);
    const auto nub = Nub();
    const auto driver = registry_.registerService(nub, registry_.getRoot());
    ASSERT_NE(driver, nullptr);
    // Drops the probe and start events, so that only the calls made by the termination are
    // compared.
    events_.clear();
    EXPECT_TRUE(nub->terminate());
    EXPECT_TRUE(driver->isInactive());
    EXPECT_EQ(driver->getProvider(), nullptr);
    EXPECT_TRUE(nub->getChildEntries().empty());
    EXPECT_EQ(events_, (std::vector<std::string>{"driver didTerminate", "driver stop"}));
    // A repeated terminate succeeds but does nothing more: the driver gets no second round of
    // calls and the list stays at two events.
    EXPECT_TRUE(nub->terminate());
    EXPECT_EQ(events_.size(), 2u);
}

TEST(IOServiceOpenCloseTest, OneClientHoldsTheServiceUntilItCloses) {
    IOService service;
    IOService first;
    IOService second;
    EXPECT_FALSE(service.isOpen());
    EXPECT_TRUE(service.open(&first));
    // Opening again by the holder succeeds but is not counted, as the single close further down
    // frees the service after two opens.
    EXPECT_TRUE(service.open(&first));
    EXPECT_FALSE(service.open(&second));
    // A close by a client that does not hold the service changes nothing.
    service.close(&second);
    EXPECT_TRUE(service.isOpen(&first));
    EXPECT_FALSE(service.isOpen(&second));
    service.close(&first);
    EXPECT_FALSE(service.isOpen());
    EXPECT_TRUE(service.open(&second));
    EXPECT_FALSE(service.open(nullptr));
}

TEST(IOServiceOpenCloseTest, TerminatedServiceCannotBeOpened) {
    auto service = std::make_shared<IOService>();
    IOService client;
    // Nobody holds the service at this point, so the refused open comes from the termination and
    // not from another client.
    service->terminate();
    EXPECT_FALSE(service->open(&client));
}

TEST(IORegistryEntryTest, PropertiesKeepTheirKind) {
    IORegistryEntry entry;
    entry.setProperty("text", "QUOR");
    // A number keeps only the bits of its width: 0x1FF stored in 8 bits reads back as 0xFF.
    entry.setProperty("number", 0x1FF, 8);
    EXPECT_TRUE(entry.getProperty("text")->isEqualTo(OSString::withCString("QUOR").get()));
    // Comparing a string with a number gives false and does not try to convert either.
    EXPECT_FALSE(entry.getProperty("text")->isEqualTo(OSNumber::withNumber(0, 8).get()));
    const auto number = std::dynamic_pointer_cast<OSNumber>(entry.getProperty("number"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->unsigned64BitValue(), 0xFFu);
    entry.removeProperty("text");
    EXPECT_EQ(entry.getProperty("text"), nullptr);
}

TEST(IORegistryEntryTest, AnEntryHasOneProviderAndNeverItself) {
    auto provider = std::make_shared<IORegistryEntry>();
    auto other = std::make_shared<IORegistryEntry>();
    auto entry = std::make_shared<IORegistryEntry>();
    EXPECT_FALSE(entry->attach(entry));
    EXPECT_TRUE(entry->attach(provider));
    EXPECT_FALSE(entry->attach(other));
    // Detaching from an entry that is not the provider leaves the real link alone. Detaching from
    // the right one clears both ends, the parent here and the child list there.
    entry->detach(other);
    EXPECT_EQ(entry->getParentEntry(), provider);
    entry->detach(provider);
    EXPECT_EQ(entry->getParentEntry(), nullptr);
    EXPECT_TRUE(provider->getChildEntries().empty());
}

} // namespace
