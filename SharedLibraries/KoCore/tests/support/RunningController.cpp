/*
 * Runs a real controller against the recording host, from creation through requests to an orderly
 * shutdown.
 */
#include "RunningController.h"

#include <gtest/gtest.h>

#include "KoMtpControllerFactory.h"

using Download = RecordingCoreCallback::Download;

RunningController::RunningController()
    : controller_(KoCoreController::Create(&host, KoMtpControllerFactory::Instance())) {}

RunningController::~RunningController() {
    // Counted before the cancel, so the wait below needs a new status and isn't satisfied by an
    // old one. That wait is bounded, so deletion follows either way.
    const std::size_t reported = host.Statuses().size();
    controller_->RequestCancel();
    host.WaitForStatuses(reported + 1);
    IKoCoreController::DeleteInstance(controller_);
}

void RunningController::Start(const std::vector<unsigned char>& task,
                              const std::string& deviceList) {
    // Queued before the request, since the worker may download at once; the task must come first
    // because outcomes are used in order.
    host.ScriptDownload(Download::Answer, task);
    host.ScriptDownload(Download::Answer,
                        std::vector<unsigned char>(deviceList.begin(), deviceList.end()));
    EXPECT_EQ(kXpErrSuccess, controller_->RequestDownload("https://portal.example/task?id=1"));
}

void RunningController::Cancel() {
    EXPECT_EQ(kXpErrSuccess, controller_->RequestCancel());
}

void RunningController::ConfirmDeviceConnection() {
    EXPECT_EQ(kXpErrSuccess, controller_->ConfirmedDeviceConnection());
}
