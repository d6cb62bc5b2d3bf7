/*
 * Writes event arguments and reads them back through typed argument names, which tie a key to one
 * value type. Reading gives an optional: it is empty when the value is missing, when the event has
 * no map and when the stored type differs. The last of these also leaves a log line.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "KoCoreControllerEvent.h"

namespace {

using namespace KoCoreControllerEvent;
using ::testing::HasSubstr;

TEST(KoCoreControllerEventTest, EachArgumentIsReadBackAsTheTypeItWasWrittenAs) {
    ArgumentMapPtr arguments = makeNoArg();
    Write<ConnectionIdArgument>(*arguments, 7u);
    // A negative number shows that the sign survives the round trip.
    Write<ResultArgument>(*arguments, -2);
    Write<CoreErrorArgument>(*arguments, IKoCoreControllerCallback::CoreError::ErrorFromDevice);
    const NotifyNetworkError event(arguments);

    EXPECT_EQ(7u, Read<ConnectionIdArgument>(event).value_or(0));
    EXPECT_EQ(-2, Read<ResultArgument>(event).value_or(0));
    EXPECT_EQ(IKoCoreControllerCallback::CoreError::ErrorFromDevice,
              Read<CoreErrorArgument>(event).value_or(IKoCoreControllerCallback::CoreError{}));
    EXPECT_EQ("https://portal.example/t",
              Read<UrlArgument>(RequestStartDownloadingWithURL(
                                    makeAnArg<UrlArgument>("https://portal.example/t")))
                  .value_or(""));
}

// A poster that stores a key's value as another type would otherwise only be seen as an
// argument the reader thinks missing.
TEST(KoCoreControllerEventTest, AValueOfAnotherTypeReadsAsMissingAndIsLogged) {
    CapturedLog log;
    // The literal 2 is an int, and this form of makeAnArg stores it as such, while the reader asks
    // for unsigned int.
    const NotifyDeviceCount wrongType(makeAnArg(KEY_DEVICE_COUNT, 2));
    const NotifyDeviceCount missing(makeNoArg());
    // The extra parentheses are needed: without them this line would declare a function.
    const NotifyDeviceCount noMap((ArgumentMapPtr()));

    EXPECT_FALSE(Read<DeviceCountArgument>(wrongType));
    EXPECT_FALSE(Read<DeviceCountArgument>(missing));
    EXPECT_FALSE(Read<DeviceCountArgument>(noMap));

    const std::vector<std::string> lines = log.Lines();
    // Three reads fail but one line is logged, so absent arguments stay silent.
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0], HasSubstr("ERROR@ Core : Event argument 1 holds int instead of "
                                    "unsigned int"));
}

} // namespace
