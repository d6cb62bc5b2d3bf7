#pragma once

#include <string>
#include <vector>

#include "FakeMtpController.h"
#include "KoCoreController.h"
#include "RecordingCoreCallback.h"

// A running controller between a recording host and the fake camera side, and the means to
// let the download sequence run until it waits for something from outside.
class RunningSequence {
public:
    using Bytes = std::vector<unsigned char>;

    static const Bytes kTask;
    // One supported camera, listed for its application mode.
    static const Bytes kDeviceList;

    // The camera side is scripted through cameras before Start.
    RunningSequence();
    ~RunningSequence();

    // Scripts the task and device-list downloads, asks for the start and settles.
    bool Start(const Bytes& task = kTask);
    // Returns once nothing moves any more: the camera side has answered everything and
    // the worker has handled all of it. False when that did not happen in time.
    bool Settle();
    // Posts the event as the camera or the machine would, then settles.
    bool Post(KoMessage* event);

    KoCoreController& Controller();
    // The requests the sequence's camera request controller carried out (see
    // FakeMtpController::Trace); empty before it exists.
    std::vector<std::string> Trace() const;
    XpSharedPtr<FakeMtpController> Camera() const;

    RecordingCoreCallback host;
    FakeMtpControllerFactory cameras;

private:
    KoCoreController* controller_;
};
