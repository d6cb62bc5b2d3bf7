/*
 * Reads and sets a folder's dates by passing its path to XpFileDates, whose result codes come back
 * unchanged.
 */
#include "XpDir.h"

#include "XpFileDates_Linux.h"

XpError XpDir::GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    return XpFileDates::Get(GetIdentifier(), created, modified, accessed);
}

XpError XpDir::SetDateTime(const XpDateTime* created, const XpDateTime* modified,
                           const XpDateTime* accessed) {
    return XpFileDates::Set(GetIdentifier(), created, modified, accessed);
}
