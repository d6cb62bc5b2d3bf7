#pragma once

#include <cstdint>
#include <memory>

#include "XpFile.h"
#include "XpSharedPtr.h"
#include "XpString.h"

// A folder: enumerates its entries through a filter, counts them and adds up their sizes.
class XpAbstractDir : public XpAbstractFSObj {
public:
    // Filter flags: kinds, then at most one way of matching the pattern (exact, case
    // counts).
    enum enumType : std::int32_t {
        enumDir = 0x1,
        enumFile = 0x2,
        enumNameEquals = 0x100,
        enumNameBeginsWith = 0x200,
        enumNameEndsWith = 0x400,
    };

    bool IsFile() override;
    bool IsDir() override;
    // Total size of the entries, folders with their contents; -1 when the folder cannot be
    // enumerated.
    std::int64_t GetSize() override;

    // 0, or kXpErrFileEnumFailed when the folder cannot be enumerated. A running
    // enumeration is finished first.
    virtual XpError StartEnum(std::int32_t filter, const XpStringT<char>& pattern) = 0;
    // The next entry that the filter accepts, as a new XpDir or XpFile for its full path;
    // empty at the end or when no enumeration runs.
    virtual XpSharedPtr<XpAbstractFSObj> EnumNext() = 0;
    // kXpErrFileBadPath when none runs.
    virtual XpError FinishEnum() = 0;
    // Number of entries, with those of every sub-folder when recursive; 0 when the folder
    // cannot be enumerated.
    virtual std::uint64_t GetCountOfObjects(bool recursive);
    // Whether an entry of that kind and name (relative to the folder) passes the filter.
    virtual bool isMatchEnumCondition(bool isDir, const XpStringT<char>& name);

protected:
    XpAbstractDir();

    std::int32_t filter_;
    XpStringT<char> pattern_;
    std::int32_t patternLength_;
};

// A folder on disk. A folder that the filter accepts is returned and not entered; one that
// it rejects is entered, its entries named by their path relative to the enumerated folder
// (such as sub/name). A link counts as a file and is never followed. An unreadable
// sub-folder is passed over.
class XpDir : public XpAbstractDir {
public:
    explicit XpDir(const XpStringT<char>& path);
    ~XpDir() override;

    XpStringT<char> GetVisibleName() const override;
    XpError GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) override;
    XpError SetDateTime(const XpDateTime* created, const XpDateTime* modified,
                        const XpDateTime* accessed) override;
    bool IsReadOnly() override;
    bool IsHidden() override;

    XpError StartEnum(std::int32_t filter, const XpStringT<char>& pattern) override;
    XpSharedPtr<XpAbstractFSObj> EnumNext() override;
    XpError FinishEnum() override;

private:
    struct Enumeration;
    std::unique_ptr<Enumeration> enumeration_; // null when none runs
};
