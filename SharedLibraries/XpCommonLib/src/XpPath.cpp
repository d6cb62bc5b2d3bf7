/*
 * Pairs a path text with a type, file or folder, and leaves the work on the text to the static
 * functions of XpPathUtil. Methods that derive a path build a new XpPath and leave this one
 * unchanged, with parents and roots typed as folders. Special folders are looked up by identifier
 * when the object is constructed. Comparisons ignore the type, except for IsEqualPathWithType.
 */
#include "XpPath.h"

namespace {

struct SpecialPath {
    XpStringT<char> path;
    XpPath::PathType type;
};

// Maps an identifier to its path and type in one lookup. The table is indexed by the identifier
// itself, so its order must follow the values 0 to 13; the application identifiers go through the
// switch, and an unknown one gives an empty folder path.
SpecialPath specialPath(XpPath::SpecialPathID id) {
    // Identifier 0 to 13 as the special folder of XpPathUtil it stands for.
    static const int kPathTypes[14] = {XpPathUtil::kPictures,
                                       XpPathUtil::kMovies,
                                       XpPathUtil::kMusic,
                                       XpPathUtil::kHome,
                                       XpPathUtil::kApplicationSupport,
                                       XpPathUtil::kDesktop,
                                       XpPathUtil::kTemporary,
                                       XpPathUtil::kLogs,
                                       6,
                                       7,
                                       8,
                                       9,
                                       15,
                                       10};
    if (id >= 0 && id < 14) {
        // False does not rule out that a folder is made: on Linux GetSpecialPath creates the
        // user's own folders, such as Pictures, in any case.
        return {XpPathUtil::GetSpecialPath(kPathTypes[id], false), XpPath::kFolder};
    }
    switch (id) {
    case XpPath::kApplicationFolder:
        // The folder keeps its trailing "/": an executable /opt/app/run gives /opt/app/.
        return {XpPathUtil::GetFileDir(
                    XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationBundle, false)),
                XpPath::kFolder};
    case XpPath::kApplicationBundle:
        return {XpPathUtil::GetSpecialPath(XpPathUtil::kApplicationBundle, false), XpPath::kFile};
    default:
        return {XpStringT<char>(), XpPath::kFolder};
    }
}

} // namespace

XpPath::XpPath(const XpStringT<char>& path, PathType type) : path_(path), type_(type) {}

XpPath::XpPath(const XpPath& parent, const XpStringT<char>& name, PathType type)
    : path_(XpPathUtil::Concatenate(parent.path_, name)), type_(type) {}

// The type set here is only a start value, since the lookup decides between file and folder.
XpPath::XpPath(SpecialPathID id) : type_(kFolder) {
    SpecialPath special = specialPath(id);
    path_ = special.path;
    type_ = special.type;
}

XpPath::~XpPath() = default;

XpPath::PathType XpPath::GetType() const {
    return type_;
}

XpStringT<char> XpPath::ToSystemString() const {
    return XpPathUtil::GetFileSystemRepresentation(path_);
}

XpStringT<char> XpPath::ToDisplayString() const {
    return XpPathUtil::GetDisplayPath(path_);
}

XpStringT<char> XpPath::ToEllipsisDisplayPath() const {
    return XpPathUtil::GetEllipsisDisplayPath(path_);
}

XpStringT<char> XpPath::GetFileExt() const {
    return XpPathUtil::GetFileExt(path_);
}

XpStringT<char> XpPath::GetFileFullName() const {
    return XpPathUtil::GetFileFullName(path_);
}

XpStringT<char> XpPath::GetFileFullNameForDisplay() const {
    return XpPathUtil::GetFileFullNameForDisplay(path_);
}

XpStringT<char> XpPath::GetFileName() const {
    return XpPathUtil::GetFileName(path_);
}

void XpPath::SplitPath(XpStringT<char>* folder, XpStringT<char>* name,
                       XpStringT<char>* extension) const {
    XpPathUtil::SplitPath(path_, folder, name, extension);
}

XpPath XpPath::GetParentDir() const {
    // The parent of /a/b is /a/, and "/" is its own parent, so a loop that climbs must stop when
    // the path no longer changes.
    return XpPath(XpPathUtil::GetFileDir(path_), kFolder);
}

XpPath XpPath::GetRootDir() const {
    // The path is empty when the volume cannot be found, yet the type is still a folder.
    return XpPath(XpPathUtil::GetRootPath(path_), kFolder);
}

XpPath XpPath::GetExtChanged(const XpStringT<char>& extension) const {
    // ConvertExt puts in the dot itself, so the extension is passed as txt, not as .txt.
    return XpPath(XpPathUtil::ConvertExt(path_, extension), type_);
}

int XpPath::CompareLogical(const XpPath& other) const {
    return XpPathUtil::CompareLogical(path_, other.path_);
}

int XpPath::CheckRelationship(const XpPath& other) const {
    const int relationship = XpPathUtil::CheckPathRelationship(path_, other.path_);
    // Relies on kUnrelatedPaths being the highest result callers should see; anything above it is
    // reported as unrelated.
    return relationship > XpPathUtil::kUnrelatedPaths ? XpPathUtil::kUnrelatedPaths : relationship;
}

bool XpPath::IsEqualPath(const XpPath& other) const {
    return XpPathUtil::IsEqualPath(path_, other.path_);
}

bool XpPath::IsEqualPathWithType(const XpPath& other) const {
    return type_ == other.type_ && IsEqualPath(other);
}

bool XpPath::IsValidFileName(const XpStringT<char>& name) {
    return XpPathUtil::IsValid(name);
}

XpStringT<char> XpPath::InvalidChars() {
    return XpPathUtil::InvalidChars();
}

XpStringT<char> XpPath::InvalidCharsForDisplay() {
    return XpPathUtil::InvalidCharsForDisplay();
}

XpError XpPath::StringArrayToPathArray(const std::vector<XpStringT<char>>& texts,
                                       std::vector<XpPath>& paths, PathType type) {
    // Results are added behind what the vector already holds, and each gets the same type.
    for (const XpStringT<char>& text : texts) {
        paths.emplace_back(text, type);
    }
    return kXpErrSuccess;
}

XpError XpPath::PathArrayToStringArray(const std::vector<XpPath>& paths,
                                       std::vector<XpStringT<char>>& texts) {
    // Appends as well; the types are lost, so the way back needs them supplied again.
    for (const XpPath& path : paths) {
        texts.push_back(path.path_);
    }
    return kXpErrSuccess;
}
