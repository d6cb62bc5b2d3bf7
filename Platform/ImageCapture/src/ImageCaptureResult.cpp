/*
 * Gives each result a fixed lower-case text as a string literal, so the caller has nothing to
 * free.
 */
#include "ImageCaptureResult.h"

namespace ImageCapture {

const char* ImageCaptureResultName(ImageCaptureResult result) {
    switch (result) {
    case ImageCaptureResult::Success:
        return "success";
    case ImageCaptureResult::Timeout:
        return "timeout";
    case ImageCaptureResult::Removed:
        return "removed";
    case ImageCaptureResult::NotOpen:
        return "not open";
    case ImageCaptureResult::AlreadyOpen:
        return "already open";
    case ImageCaptureResult::Refused:
        return "refused";
    case ImageCaptureResult::Busy:
        return "busy";
    case ImageCaptureResult::Malformed:
        return "malformed";
    case ImageCaptureResult::Cancelled:
        return "cancelled";
    case ImageCaptureResult::Failed:
        return "failed";
    }
    // Reached for a value outside the enumeration; having no default label lets compilers warn
    // about an enumerator without a case.
    return "unknown";
}

} // namespace ImageCapture
