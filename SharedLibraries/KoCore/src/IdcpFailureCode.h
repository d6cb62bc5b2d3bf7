#pragma once

#include <exception>

#include "XpError.h"

// The result code of whatever was thrown while a message was read or written. Writing
// also logs the reason of the IDCP exceptions that name a fault in the command.
XpError IdcpReadFailureCode(const std::exception_ptr& failure);
XpError IdcpWriteFailureCode(const std::exception_ptr& failure);
