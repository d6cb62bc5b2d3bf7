#pragma once

#include <vector>

#include <boost/any.hpp>

#include "IIdcpCommand.h"
#include "KoMessage.h"
#include "XpSharedPtr.h"

// What the camera's reports become for the download sequence. Each gives the event to
// post, or an empty pointer for a report that the sequence does not take.

// A command read from the camera, sorted by protocol family and command type; commands of
// an unexpected or unknown type are logged and dropped.
XpSharedPtr<KoMessage> EventForIdcpCommand(const XpSharedPtr<IIdcpCommand>& command);

// The outcome of an asynchronous camera request of the given type.
XpSharedPtr<KoMessage> EventForMtpResult(int requestType, int result,
                                         const std::vector<boost::any>& args);
