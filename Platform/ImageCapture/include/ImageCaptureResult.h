#pragma once

namespace ImageCapture {

enum class ImageCaptureResult {
    Success,
    Timeout,     // the camera did not answer within the bound
    Removed,     // the camera left the bus
    NotOpen,     // no session is open
    AlreadyOpen, // a session is open already
    Refused,     // the camera answered the session request with an error
    Busy,        // another connection holds the camera
    Malformed,   // what the camera sent breaks PTP, or the caller's container is invalid
    Cancelled,   // a yield ended the operation
    Failed,      // any other failure of the link
};

const char* ImageCaptureResultName(ImageCaptureResult result);

} // namespace ImageCapture
