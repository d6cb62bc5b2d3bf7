#pragma once

#include "XpDateTime.h"
#include "XpError.h"
#include "XpString.h"

// Dates of a file-system entry in local time, for the file and folder objects.
namespace XpFileDates {

// Fills each date asked for; a file system that keeps no creation date gives the
// modification date in its place. kXpErrFileNotFound when the path cannot be examined.
XpError Get(const XpStringT<char>& path, XpDateTime* created, XpDateTime* modified,
            XpDateTime* accessed);

// Sets the modification and access dates given (to the second). The platform keeps no
// settable creation date, so asking for one gives kXpErrGeneric once the others are set;
// an invalid date or a failed change gives kXpErrGeneric with nothing changed.
XpError Set(const XpStringT<char>& path, const XpDateTime* created, const XpDateTime* modified,
            const XpDateTime* accessed);

} // namespace XpFileDates
