/*
 * Couples a path text with a caller-supplied kind, file or folder, so both travel as one value.
 * Outside construction and assignment nothing changes an object: its fields are private and its
 * other member functions are const or static. Parent, root and changed-extension paths therefore
 * come back as new objects.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "XpError.h"
#include "XpPathUtil.h"
#include "XpString.h"

// One path text with its kind, forwarding to XpPathUtil.
class XpPath {
public:
    enum PathType : std::int32_t {
        kFile = 0,
        kFolder = 1
    };

    // Special folders; identifiers not named here give the home folder (8 to 13) or the
    // empty text.
    enum SpecialPathID : std::int32_t {
        // These numbers differ from XpPathUtil::pathtype, so an identifier must be translated,
        // never cast: 2 is music here but movies there, and 6 is the temporary folder here but 0
        // there.
        kPictures = 0,
        kMovies = 1,
        kMusic = 2,
        kHome = 3,
        kApplicationSupport = 4,
        kDesktop = 5,
        kTemporary = 6,
        kLogs = 7,
        kApplicationFolder = 14, // the folder that holds the application bundle
        kApplicationBundle = 15,
    };

    XpPath(const XpStringT<char>& path, PathType type);
    XpPath(const XpPath& parent, const XpStringT<char>& name, PathType type);
    explicit XpPath(SpecialPathID id);
    // Declaring the destructor suppresses the implicit move operations, so moving an XpPath, as
    // when a vector grows, copies its text.
    virtual ~XpPath();

    PathType GetType() const;

    XpStringT<char> ToSystemString() const;
    XpStringT<char> ToDisplayString() const;
    XpStringT<char> ToEllipsisDisplayPath() const;

    XpStringT<char> GetFileExt() const;
    XpStringT<char> GetFileFullName() const;
    XpStringT<char> GetFileFullNameForDisplay() const;
    XpStringT<char> GetFileName() const;
    void SplitPath(XpStringT<char>* folder, XpStringT<char>* name,
                   XpStringT<char>* extension) const;

    XpPath GetParentDir() const;
    XpPath GetRootDir() const;
    XpPath GetExtChanged(const XpStringT<char>& extension) const;

    int CompareLogical(const XpPath& other) const;
    int CheckRelationship(const XpPath& other) const;
    bool IsEqualPath(const XpPath& other) const;
    bool IsEqualPathWithType(const XpPath& other) const;

    static bool IsValidFileName(const XpStringT<char>& name);
    static XpStringT<char> InvalidChars();
    static XpStringT<char> InvalidCharsForDisplay();

    // Append one entry per element, in order.
    static XpError StringArrayToPathArray(const std::vector<XpStringT<char>>& texts,
                                          std::vector<XpPath>& paths, PathType type);
    // The kinds are lost here; converting back applies one type to the whole list, so a mix of
    // files and folders cannot be restored in one call.
    static XpError PathArrayToStringArray(const std::vector<XpPath>& paths,
                                          std::vector<XpStringT<char>>& texts);

private:
    XpStringT<char> path_;
    PathType type_;
};
