/*
 * Walks a folder tree depth first and hands out the matching entries one at a time as new XpDir or
 * XpFile objects. StartEnum closes any earlier walk, stores the filter and opens a new one;
 * EnumNext advances it until nothing is left, and FinishEnum or the destructor drops it. A folder
 * that matches is returned without being entered, so a caller that wants its contents enumerates
 * it itself, while a folder that does not match is searched further.
 */
#include "XpDir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "XpFileOperation.h"
#include "XpLocalAutoreleasePool.h"
#include "XpPathUtil.h"

namespace fs = std::filesystem;

namespace {

// The entry's path below the enumerated folder, such as sub/name.
std::string relativeName(const std::string& root, const std::string& entry) {
    // The slash after the root goes too: root /a and entry /a/sub/x skip 3 characters and give
    // sub/x, as does root /a/. The min keeps substr from throwing when nothing follows the root.
    const std::size_t skip = (!root.empty() && root.back() == '/') ? root.size() : root.size() + 1;
    return entry.substr(std::min(skip, entry.size()));
}

} // namespace

struct XpDir::Enumeration {
    XpLocalAutoreleasePool pool;
    fs::path root;
    fs::recursive_directory_iterator entries;
};

XpDir::XpDir(const XpStringT<char>& path) {
    SetIdentifier(path);
}

XpDir::~XpDir() {
    FinishEnum();
}

XpStringT<char> XpDir::GetVisibleName() const {
    return XpPathUtil::GetFileName(GetIdentifier());
}

bool XpDir::IsReadOnly() {
    return XpFileOperation::IsReadOnly(GetIdentifier());
}

bool XpDir::IsHidden() {
    return XpFileOperation::IsHidden(GetIdentifier());
}

XpError XpDir::StartEnum(std::int32_t filter, const XpStringT<char>& pattern) {
    FinishEnum();
    filter_ = filter;
    pattern_ = pattern;
    patternLength_ = pattern.Length();
    auto enumeration = std::make_unique<Enumeration>();
    enumeration->root = GetIdentifier().GetBuffer();
    std::error_code error;
    // With skip_permission_denied an unreadable folder counts as an empty one, so StartEnum
    // succeeds and the first EnumNext finds nothing.
    enumeration->entries = fs::recursive_directory_iterator(
        enumeration->root, fs::directory_options::skip_permission_denied, error);
    if (error || enumeration->root.empty()) {
        return kXpErrFileEnumFailed;
    }
    enumeration_ = std::move(enumeration);
    return kXpErrSuccess;
}

XpSharedPtr<XpAbstractFSObj> XpDir::EnumNext() {
    if (!enumeration_) {
        return XpSharedPtr<XpAbstractFSObj>();
    }
    fs::recursive_directory_iterator& entries = enumeration_->entries;
    std::error_code error;
    for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        // Links count as files: the entry's own type, never its target's.
        const bool isDir = entries->symlink_status(error).type() == fs::file_type::directory;
        const XpStringT<char> name(
            relativeName(enumeration_->root.native(), entries->path().native()).c_str());
        if (!isMatchEnumCondition(isDir, name)) {
            continue;
        }
        const XpStringT<char> path = XpPathUtil::Concatenate(GetIdentifier(), name);
        if (isDir) {
            // Must come before the increment, which would otherwise step into the folder just
            // matched.
            entries.disable_recursion_pending();
        }
        // The walk moves on before the entry is returned, so the caller may delete that entry, as
        // XpFileOperation::RemoveDir does.
        entries.increment(error);
        if (error) {
            // The end iterator makes the next call return an empty pointer instead of reusing a
            // failed walk.
            entries = fs::recursive_directory_iterator();
        }
        return isDir ? XpSharedPtr<XpAbstractFSObj>(new XpDir(path))
                     : XpSharedPtr<XpAbstractFSObj>(new XpFile(path));
    }
    entries = fs::recursive_directory_iterator();
    return XpSharedPtr<XpAbstractFSObj>();
}

XpError XpDir::FinishEnum() {
    if (!enumeration_) {
        return kXpErrFileBadPath;
    }
    enumeration_.reset();
    return kXpErrSuccess;
}
