/*
 * Drives a glue object through its controller callback interface and checks what reaches a
 * recording host: an event for each known status or error, none for unknown values, and a full
 * parameter map for progress. The table tests send every row first and read the record once
 * afterwards, so row i must match event i. Proxy and download requests run the other way, and
 * there the checks are on what the host's answer does to the caller's arguments. The last test
 * runs in a child process whose detached thread keeps reporting while the exit handlers run.
 */
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KoCoreBrowserPluginGlueImp.h"
#include "support/RecordingGlueCallbacks.h"

namespace {

using StringMap = std::map<std::string, std::string>;
using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using CoreError = IKoCoreControllerCallback::CoreError;
using CoreDLProgress = IKoCoreControllerCallback::CoreDLProgress;

// The controller reaches the glue only through its callback face, so the tests do too.
class GlueEvents : public ::testing::Test {
protected:
    // Members are initialised in declaration order: callbacks_ exists before the glue takes its
    // address, and face_ binds to a glue_ that is already built. Destruction runs in reverse, so
    // the callbacks outlive the glue. Moving the declarations would break both.
    GlueEvents() : glue_(&callbacks_), face_(glue_) {}

    // Returns a copy taken at the call, so reports sent afterwards do not show up in it.
    std::vector<RecordedEvent> events() const { return callbacks_.Events(); }

    RecordingGlueCallbacks callbacks_;

private:
    KoCoreBrowserPluginGlueImp glue_;

protected:
    IKoCoreControllerCallback& face_;
};

TEST_F(GlueEvents, EveryStatusHasItsEvent) {
    // The raw numbers tie each numeric value to its event name, so renumbering the enum fails here
    // even if the enumerators keep their names.
    const std::vector<std::pair<std::uint32_t, const char*>> table = {
        {0, "korvex_ev_detect_none_device"},
        {1, "korvex_ev_detect_multi_devices"},
        {2, "korvex_ev_detect_gvr"},
        {3, "korvex_ev_detect_hpx"},
        {4, "korvex_ev_detect_device_busy"},
        {5, "korvex_ev_complete_download"},
        {6, "korvex_ev_finish_to_cancel_successfully"},
    };
    for (const auto& [status, name] : table) {
        face_.OnCoreNotifyStatus(static_cast<CoreStatus>(status));
    }
    const std::vector<RecordedEvent> sent = events();
    // Fatal, because the loop below indexes sent by the table's positions and would read past the
    // end of a shorter record.
    ASSERT_EQ(sent.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(sent[i].name, table[i].second);
        EXPECT_TRUE(sent[i].params.empty()) << sent[i].name;
        EXPECT_EQ(sent[i].reserved, 0);
    }
}

TEST_F(GlueEvents, UnknownStatusSendsNothing) {
    // 7 is the first value after the table. 0x10000 is known as an error but not as a status, so a
    // mix-up of the two lookups would show here.
    for (std::uint32_t status : {7u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        face_.OnCoreNotifyStatus(static_cast<CoreStatus>(status));
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(GlueEvents, EveryErrorHasItsEventWithTheDeviceResultCode) {
    struct Case {
        std::uint32_t error;
        int deviceResultCode;
        const char* name;
        const char* code;
    };
    // The result code travels as signed decimal text: 0xC401 is 12 * 4096 + 4 * 256 + 1 = 50177,
    // and negative codes keep their sign. It is sent with every error, as "0" where there is none
    // to report, not just with 0x10000.
    const std::vector<Case> table = {
        {0, 0, "korvex_ev_unknown_error", "0"},
        {1, 0, "korvex_ev_failed_deviceinfo_dl", "0"},
        {2, 0, "korvex_ev_failed_deviceinfo_read", "0"},
        {3, 0, "korvex_ev_failed_mode_switch", "0"},
        {4, 0xC401, "korvex_ev_usb_connection_error", "50177"},
        {5, 0, "korvex_ev_network_connection_error", "0"},
        {0x10000, 0xC10C, "korvex_ev_error_from_device", "49420"},
        {0x10000, -5, "korvex_ev_error_from_device", "-5"},
        {0x10000, INT_MIN, "korvex_ev_error_from_device", "-2147483648"},
        {0x10000, INT_MAX, "korvex_ev_error_from_device", "2147483647"},
    };
    for (const Case& c : table) {
        face_.OnCoreNotifyError(static_cast<CoreError>(c.error), c.deviceResultCode);
    }
    const std::vector<RecordedEvent> sent = events();
    ASSERT_EQ(sent.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(sent[i].name, table[i].name);
        // Comparing the whole map also catches a parameter sent in addition to the result code.
        EXPECT_EQ(sent[i].params, (StringMap{{"device_result_code", table[i].code}}));
        EXPECT_EQ(sent[i].reserved, 0);
    }
}

TEST_F(GlueEvents, UnknownErrorSendsNothing) {
    // 6 and 0xFFFF lie in the gap between the known errors 5 and 0x10000, and 0x10001 lies just
    // above it. The non-zero result code passed along does not make an unknown error worth an
    // event.
    for (std::uint32_t error : {6u, 0xFFFFu, 0x10001u, 0xFFFFFFFFu}) {
        face_.OnCoreNotifyError(static_cast<CoreError>(error), 1);
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(GlueEvents, ProgressParameters) {
    struct Case {
        std::uint32_t status;
        const char* statusText;
        std::int32_t percent;
        std::int64_t totalSize;
        std::int32_t estimatedTime;
        StringMap params;
    };
    // The shift needs the 64-bit operand, since 5 << 30 overflows a 32-bit int. The value is 5 *
    // 1073741824 + 1 = 5368709121; cut down to 32 bits it would come out as 1073741825.
    const std::int64_t aboveFourGiB = (std::int64_t{5} << 30) + 1;
    // Unlike an unknown status or error, an unknown progress status still sends its event, with
    // "unknown" as pr_status. Negative numbers are passed on without clamping, and the text with a
    // percent sign must arrive as it is, not be taken for a format string.
    const std::vector<Case> table = {
        {0,
         "Downloading",
         0,
         0,
         0,
         {{"pr_status", "downloading"},
          {"pr_text", "Downloading"},
          {"pr_percent", "0"},
          {"pr_total_size", "0"},
          {"pr_estimated_time", "0"}}},
        {1,
         "",
         50,
         1024,
         30,
         {{"pr_status", "processing_on_the_dod_client"},
          {"pr_text", ""},
          {"pr_percent", "50"},
          {"pr_total_size", "1024"},
          {"pr_estimated_time", "30"}}},
        {2,
         "up",
         100,
         aboveFourGiB,
         -1,
         {{"pr_status", "uploading"},
          {"pr_text", "up"},
          {"pr_percent", "100"},
          {"pr_total_size", "5368709121"},
          {"pr_estimated_time", "-1"}}},
        {3,
         "x",
         -1,
         -2,
         INT_MAX,
         {{"pr_status", "unknown"},
          {"pr_text", "x"},
          {"pr_percent", "-1"},
          {"pr_total_size", "-2"},
          {"pr_estimated_time", "2147483647"}}},
        {0x7FFFFFFF,
         "100% done",
         7,
         INT64_MAX,
         9,
         {{"pr_status", "unknown"},
          {"pr_text", "100% done"},
          {"pr_percent", "7"},
          {"pr_total_size", "9223372036854775807"},
          {"pr_estimated_time", "9"}}},
    };
    for (const Case& c : table) {
        // The task name appears in none of the expected maps, so forwarding it would fail the
        // comparison.
        face_.OnCoreNotifyDownloadProgress(
            CoreDLProgress(static_cast<RestLikeProgressStatus>(c.status), "task name", c.statusText,
                           c.percent, c.totalSize, c.estimatedTime));
    }
    const std::vector<RecordedEvent> sent = events();
    ASSERT_EQ(sent.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(sent[i].name, "korvex_ev_progress");
        EXPECT_EQ(sent[i].params, table[i].params);
        EXPECT_EQ(sent[i].reserved, 0);
    }
}

TEST_F(GlueEvents, ProxyLookupIsTheHostsAnswerWrittenIntoTheCallersArguments) {
    callbacks_.AnswerProxy("proxy.example", 8080);
    // Both arguments start with other values, to show that the lookup overwrites what the caller
    // left in them.
    std::string proxyHost = "left over";
    unsigned int proxyPort = 1;

    face_.ResolveHttpProxy("camera-target.example", 443, proxyHost, proxyPort);

    EXPECT_EQ(proxyHost, "proxy.example");
    EXPECT_EQ(proxyPort, 8080u);
    const std::vector<RecordedProxyRequest> requests = callbacks_.ProxyRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "camera-target.example");
    EXPECT_EQ(requests[0].port, 443u);
    EXPECT_TRUE(events().empty());
}

TEST_F(GlueEvents, DownloadFillsTheCallersVectorInPlace) {
    // The zero byte before the last one would cut the data short if it were handled as a C string
    // anywhere on the way.
    const std::vector<unsigned char> bytes = {'{', '}', 0, 0xFF};
    callbacks_.AnswerDownloads(bytes);
    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>);
    // Kept to tell filling the given vector from swapping in a new one, which would leave the
    // contents equal but the address different.
    std::vector<unsigned char>* const vector = data.get();

    EXPECT_TRUE(face_.GetHttpData("https://portal.example/task", data));

    EXPECT_EQ(data.get(), vector);
    EXPECT_EQ(*data, bytes);
    EXPECT_EQ(callbacks_.DownloadedUrls(), std::vector<std::string>{"https://portal.example/task"});
}

TEST_F(GlueEvents, RefusedDownloadIsReportedAsFailed) {
    XpSharedPtr<std::vector<unsigned char>> data(new std::vector<unsigned char>);
    // No answer was set for downloads, so the host refuses. The one recorded URL shows that it was
    // asked first.
    EXPECT_FALSE(face_.GetHttpData("https://portal.example/task", data));
    EXPECT_EQ(callbacks_.DownloadedUrls().size(), 1u);
}

TEST_F(GlueEvents, DownloadWithoutVectorFailsWithoutAskingTheHost) {
    // The host is ready to deliver, so the failure has to come from the null pointer.
    callbacks_.AnswerDownloads(std::vector<unsigned char>{1});
    XpSharedPtr<std::vector<unsigned char>> none;
    EXPECT_FALSE(face_.GetHttpData("https://portal.example/task", none));
    EXPECT_TRUE(callbacks_.DownloadedUrls().empty());
}

// Counts what it is sent and keeps nothing, so that it can be fed without end.
class CountingGlueCallbacks : public IGlueCallbacks {
public:
    void Reserved() override {}
    StringMap NotifyEvent(const std::string&, const StringMap&, int) override {
        ++events;
        return {};
    }
    void ResolveHttpProxy(const std::string&, unsigned int, std::string&, unsigned int&) override {}
    bool GetHttpData(const std::string&, std::vector<unsigned char>&) override { return false; }

    // Atomic because the detached thread increments it while the main thread reads it for the exit
    // code.
    std::atomic<long> events{0};
};

// A host that quits without deleting the glue leaves the controller's worker reporting
// while the exit handlers run; the reports must still find their tables.
TEST(GlueEventsAtExit, ReportsDuringProcessExitFindTheirTables) {
    // This style starts the test program afresh for the child instead of continuing in a plain
    // fork, which matters for a body that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CountingGlueCallbacks* callbacks = new CountingGlueCallbacks;
            KoCoreBrowserPluginGlueImp* glue = new KoCoreBrowserPluginGlueImp(callbacks);
            std::promise<void> reporting;
            std::thread([glue, &reporting] {
                IKoCoreControllerCallback& face = *glue;
                face.OnCoreNotifyStatus(CoreStatus::CompleteDownload);
                // Signalled after the first report, so at least one event is counted by the time
                // the main thread goes on and picks the exit code.
                reporting.set_value();
                // Never ends, so the thread is still inside the glue when std::exit destroys
                // static objects. Each round uses all three kinds of report. The glue and its
                // callbacks are not deleted, and a crash in a report would end the child by a
                // signal instead of with code 0.
                for (;;) {
                    face.OnCoreNotifyStatus(CoreStatus::DetectNoneDevice);
                    face.OnCoreNotifyError(CoreError::ErrorFromDevice, 1);
                    face.OnCoreNotifyDownloadProgress(
                        CoreDLProgress(REST_LIKE_PROGRESS_STATUS_INVALID, "", "", 0, 0, 0));
                }
            }).detach();
            reporting.get_future().wait();
            // The child made a temporary home of its own, which no tear-down removes here.
            std::filesystem::remove_all(std::getenv("HOME"));
            std::exit(callbacks->events > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
