/*
 * Gives file-system objects a stored identifier and default date getters, each of which asks
 * GetDateTime for one date by passing null for the other two.
 */
#include "XpAbstractFSObj.h"

#include "XpFileError.h"

XpAbstractFSObj::XpAbstractFSObj() = default;

XpAbstractFSObj::~XpAbstractFSObj() = default;

XpError XpAbstractFSObj::SetIdentifier(const XpStringT<char>& identifier) {
    identifier_ = identifier;
    return kXpErrSuccess;
}

XpStringT<char> XpAbstractFSObj::GetIdentifier() const {
    return identifier_;
}

// The result code is dropped: if GetDateTime fills nothing in, the caller gets a non-null pointer
// to a default date whose IsValid is false.
XpSharedPtr<XpDateTime> XpAbstractFSObj::GetCreationDateTime() {
    XpSharedPtr<XpDateTime> date(new XpDateTime());
    GetDateTime(date.get(), nullptr, nullptr);
    return date;
}

XpSharedPtr<XpDateTime> XpAbstractFSObj::GetLastModifiedDateTime() {
    XpSharedPtr<XpDateTime> date(new XpDateTime());
    GetDateTime(nullptr, date.get(), nullptr);
    return date;
}

XpSharedPtr<XpDateTime> XpAbstractFSObj::GetLastAccessDateTime() {
    XpSharedPtr<XpDateTime> date(new XpDateTime());
    GetDateTime(nullptr, nullptr, date.get());
    return date;
}

XpError XpAbstractFSObj::SetDateTime(const XpDateTime*, const XpDateTime*, const XpDateTime*) {
    return kXpErrFileNotSupported;
}
