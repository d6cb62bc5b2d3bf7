/*
 * Translates the controller's status and error values into event names, and its progress record
 * into event parameters. Each kind of report has its own constant table, built on first use and
 * searched by one shared template. A value without an entry gives null, which lets the caller drop
 * the event instead of sending an empty name.
 */
#include "GlueEvents.h"

#include <boost/assign/list_inserter.hpp>

#include "XpNeverDestroyed.h"

namespace {

using CoreStatus = IKoCoreControllerCallback::CoreStatus;
using CoreError = IKoCoreControllerCallback::CoreError;

// The controller's worker may still report while the process runs its exit handlers.
const std::map<CoreStatus, std::string>& statusEvents() {
    // The initializer of a local static runs once, even when two threads arrive here together, and
    // the table is read-only afterwards, so lookups need no lock.
    static const XpNeverDestroyed<std::map<CoreStatus, std::string>> events([] {
        std::map<CoreStatus, std::string> table;
        boost::assign::insert(table)(CoreStatus::DetectNoneDevice, "korvex_ev_detect_none_device")(
            CoreStatus::DetectMultiDevices,
            "korvex_ev_detect_multi_devices")(CoreStatus::DetectGvr, "korvex_ev_detect_gvr")(
            CoreStatus::DetectHpx, "korvex_ev_detect_hpx")(CoreStatus::DetectDeviceBusy,
                                                           "korvex_ev_detect_device_busy")(
            CoreStatus::CompleteDownload, "korvex_ev_complete_download")(
            CoreStatus::FinishToCancelSuccessfully, "korvex_ev_finish_to_cancel_successfully");
        return table;
    }());
    return events.Get();
}

const std::map<CoreError, std::string>& errorEvents() {
    // Held the same way as the status table, because errors too can be reported during process
    // exit.
    static const XpNeverDestroyed<std::map<CoreError, std::string>> events([] {
        std::map<CoreError, std::string> table;
        boost::assign::insert(table)(CoreError::UnknownError, "korvex_ev_unknown_error")(
            CoreError::FailedDeviceInfoDl, "korvex_ev_failed_deviceinfo_dl")(
            CoreError::FailedDeviceInfoRead, "korvex_ev_failed_deviceinfo_read")(
            CoreError::FailedModeSwitch, "korvex_ev_failed_mode_switch")(
            CoreError::UsbConnectionError, "korvex_ev_usb_connection_error")(
            CoreError::NetworkConnectionError, "korvex_ev_network_connection_error")(
            CoreError::ErrorFromDevice, "korvex_ev_error_from_device");
        return table;
    }());
    return events.Get();
}

// Answers a pointer to the string inside the table, not a copy; callers must neither free nor
// change it. The search uses find, so an unknown key never adds an entry.
template <class Key>
const std::string* find(const std::map<Key, std::string>& events, Key key) {
    const auto found = events.find(key);
    return found == events.end() ? nullptr : &found->second;
}

// An unlisted status becomes "unknown" rather than null: unlike a status or error report, a
// progress report is sent even when its state has no name.
const char* progressStatusText(RestLikeProgressStatus status) {
    switch (status) {
    case REST_LIKE_PROGRESS_STATUS_DOWNLOADING:
        return "downloading";
    case REST_LIKE_PROGRESS_STATUS_PROCESSING:
        return "processing_on_the_dod_client";
    case REST_LIKE_PROGRESS_STATUS_UPLOADING:
        return "uploading";
    default:
        return "unknown";
    }
}

} // namespace

const std::string* GlueStatusEventName(CoreStatus status) {
    return find(statusEvents(), status);
}

const std::string* GlueErrorEventName(CoreError error) {
    return find(errorEvents(), error);
}

// All five keys are present in each report, whatever the values, so a zero size or an empty text
// still reaches the page.
std::map<std::string, std::string>
GlueProgressParameters(const IKoCoreControllerCallback::CoreDLProgress& progress) {
    return {
        {"pr_status", progressStatusText(progress.status)},
        {"pr_text", std::string(progress.statusText)},
        {"pr_percent", std::to_string(progress.percent)},
        {"pr_total_size", std::to_string(progress.totalSize)},
        {"pr_estimated_time", std::to_string(progress.estimatedTime)},
    };
}
