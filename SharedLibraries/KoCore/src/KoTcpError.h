#pragma once

#include <boost/system/error_code.hpp>

#include "XpError.h"

// The result code of a networking error: one of 0xC505 to 0xC52E, or 0xC501 for an error
// that has no code of its own.
XpError convertError(const boost::system::error_code& error);
