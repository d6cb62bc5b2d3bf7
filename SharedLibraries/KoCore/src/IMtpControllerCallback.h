#pragma once

#include <vector>

#include <boost/any.hpp>

#include "XpError.h"
#include "XpSharedPtr.h"

// Reports of the camera request controller, made on its own thread.
class IMtpControllerCallback {
public:
    virtual ~IMtpControllerCallback() {}

    // One complete IDCP message fetched from the camera; a non-zero result counts as a
    // failed poll.
    virtual XpError OnMtpMessage(XpSharedPtr<std::vector<unsigned char>> message) = 0;
    // An asynchronous request of type 102 to 109 has run.
    virtual XpError OnMtpResult(int requestType, int result,
                                const std::vector<boost::any>& args) = 0;
    // Polling failed with a code other than "no message waiting".
    virtual XpError OnMtpError(int code) = 0;
};
