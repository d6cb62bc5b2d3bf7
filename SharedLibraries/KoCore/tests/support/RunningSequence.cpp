#include "RunningSequence.h"

const RunningSequence::Bytes RunningSequence::kTask = {'<', 't', 'a', 's', 'k', '/', '>'};

namespace {

RunningSequence::Bytes bytesOf(const std::string& text) {
    return RunningSequence::Bytes(text.begin(), text.end());
}

// Enough rounds for any sequence here; each one either moves or ends the wait.
constexpr int kMaxRounds = 100;

} // namespace

const RunningSequence::Bytes RunningSequence::kDeviceList =
    bytesOf(R"({"idset":[{"hostmode":"mtpapptransfer","vid":"0x054C","pid":["0x0A01"]}]})");

RunningSequence::RunningSequence() : controller_(KoCoreController::Create(&host, cameras)) {}

// Back to Idling first: a machine deleted in the middle of condition checking keeps the
// device connection lock taken for the rest of the process.
RunningSequence::~RunningSequence() {
    controller_->RequestCancel();
    Settle();
    IKoCoreController::DeleteInstance(controller_);
}

bool RunningSequence::Start(const Bytes& task) {
    host.ScriptDownload(RecordingCoreCallback::Download::Answer, task);
    host.ScriptDownload(RecordingCoreCallback::Download::Answer, kDeviceList);
    return controller_->RequestDownload("https://portal.example/task?id=1") == kXpErrSuccess &&
           Settle();
}

// The camera side is quiet when it is idle with no request posted since the count was
// read. The check for another instance is a request through the worker's queue, so once
// it is answered the worker has handled what the camera side had posted before; the
// camera side then has work again only if the worker gave it some.
bool RunningSequence::Settle() {
    for (int round = 0; round < kMaxRounds; ++round) {
        std::size_t quiet = 0;
        do {
            quiet = cameras.Activity();
            if (!cameras.WaitUntilIdle()) {
                return false;
            }
        } while (cameras.Activity() != quiet);
        bool otherInstance = true;
        if (controller_->CheckOtherInstance(&otherInstance) != kXpErrSuccess) {
            return false;
        }
        if (cameras.Activity() == quiet) {
            return true;
        }
    }
    return false;
}

bool RunningSequence::Post(KoMessage* event) {
    controller_->PostMessage(XpSharedPtr<KoMessage>(event));
    return Settle();
}

KoCoreController& RunningSequence::Controller() {
    return *controller_;
}

std::vector<std::string> RunningSequence::Trace() const {
    const XpSharedPtr<FakeMtpController> camera = Camera();
    return camera.get() != nullptr ? camera->Trace() : std::vector<std::string>();
}

XpSharedPtr<FakeMtpController> RunningSequence::Camera() const {
    const std::vector<XpSharedPtr<FakeMtpController>> created = cameras.Created();
    return created.empty() ? XpSharedPtr<FakeMtpController>() : created.front();
}
