#pragma once

#include <cstdint>

#include "XpDateTime.h"
#include "XpError.h"
#include "XpSharedPtr.h"
#include "XpString.h"

// Something in the file system, named by its identifier (for a file, its path).
class XpAbstractFSObj {
public:
    XpAbstractFSObj();
    virtual ~XpAbstractFSObj();

    virtual XpError SetIdentifier(const XpStringT<char>& identifier);
    virtual XpStringT<char> GetIdentifier() const;
    virtual XpStringT<char> GetVisibleName() const = 0;
    virtual std::int64_t GetSize() = 0;
    // Fills each date that is asked for (a null pointer asks for none).
    virtual XpError GetDateTime(XpDateTime* created, XpDateTime* modified,
                                XpDateTime* accessed) = 0;
    virtual XpSharedPtr<XpDateTime> GetCreationDateTime();
    virtual XpSharedPtr<XpDateTime> GetLastModifiedDateTime();
    virtual XpSharedPtr<XpDateTime> GetLastAccessDateTime();
    virtual XpError SetDateTime(const XpDateTime* created, const XpDateTime* modified,
                                const XpDateTime* accessed);
    virtual bool IsReadOnly() = 0;
    virtual bool IsHidden() = 0;
    virtual bool IsFile() = 0;
    virtual bool IsDir() = 0;

private:
    XpStringT<char> identifier_;
};
