#pragma once

#include <vector>

#include "XpString.h"

class IXpStringsManagersWrapper;

// Operations on path texts: UTF-8, "/" as separator, a trailing "/" marking a folder.
// No operation resolves "." or ".." nor collapses repeated separators.
class XpPathUtil {
public:
    // Special folders of GetSpecialPath; any value not named here is the home folder.
    enum pathtype : int {
        kTemporary = 0,
        kPictures = 1,
        kMovies = 2,
        kMusic = 3,
        kHome = 4,
        kDesktop = 5,
        kApplicationSupport = 11,
        kApplicationResources = 12,
        kApplicationBundle = 13,
        kLogs = 16,
    };

    // Results of CheckPathRelationship.
    enum PathRelationship : int {
        kFirstInsideSecond = 0,
        kSecondInsideFirst = 1,
        kEqualPaths = 2,
        kUnrelatedPaths = 3,
    };

    // Folder (with its trailing "/"), name without extension, extension with its dot;
    // each target may be null.
    static void SplitPath(const XpStringT<char>& path, XpStringT<char>* folder,
                          XpStringT<char>* name, XpStringT<char>* extension);
    static XpStringT<char> GetFileDir(const XpStringT<char>& path);
    static XpStringT<char> GetFileName(const XpStringT<char>& path);
    static XpStringT<char> GetFileExt(const XpStringT<char>& path);
    static XpStringT<char> GetFileFullName(const XpStringT<char>& path);

    // Joins with exactly one "/"; an empty first text gives the second.
    static XpStringT<char> Concatenate(const XpStringT<char>& first, const XpStringT<char>& second);
    static void CutTailPathDelimiter(XpStringT<char>& path);
    static void AppendTailPathDelimiter(XpStringT<char>& path);

    // Compared without regard to ASCII case, folder by folder.
    static int CheckPathRelationship(const XpStringT<char>& first, const XpStringT<char>& second);
    static bool IsEqualPath(const XpStringT<char>& first, const XpStringT<char>& second);

    // Mount point of the volume that holds the path, or empty.
    static XpStringT<char> GetRootPath(const XpStringT<char>& path);
    static bool IsRootPath(const XpStringT<char>& path);
    static bool IsRelativePath(const XpStringT<char>& path);

    // Folders under which removable volumes are mounted: a path below one of them whose
    // volume is not mounted has no root. Defaults to /media and /run/media/<user>.
    static void SetVolumeRoots(const std::vector<XpStringT<char>>& roots);
    static std::vector<XpStringT<char>> GetVolumeRoots();

    // The special folder's path, or empty when the platform cannot give it. The user's own
    // folders are created when missing; the temporary and home folders only when create
    // is set.
    static XpStringT<char> GetSpecialPath(int type, bool create);
    // The Application Support folder joined with second and, when not empty, third; first
    // is not used on this platform.
    static XpStringT<char> GetAppPreferencePath(const XpStringT<char>& first,
                                                const XpStringT<char>& second,
                                                const XpStringT<char>& third, bool create);
    // The application's resource of that name, or empty.
    static XpStringT<char> FindApplicationSpecifiedFile(const XpStringT<char>& name);
    static XpStringT<char> GetFileSystemRepresentation(const XpStringT<char>& path);

    // -1, 0 or 1; case does not count and runs of digits compare as numbers.
    static int CompareLogical(const XpStringT<char>& first, const XpStringT<char>& second);

    static bool IsValid(const XpStringT<char>& name);
    static XpStringT<char> InvalidChars();
    static XpStringT<char> InvalidCharsForDisplay();
    static bool IsValidDriveLetter(char letter);
    static XpStringT<char> ConvertSystemNameToDisplayName(const XpStringT<char>& name);
    static XpStringT<char> ConvertDisplayNameToSystemName(const XpStringT<char>& name);
    static XpStringT<char> ConvertSystemPathToDisplayPath(const XpStringT<char>& path);
    static XpStringT<char> ConvertDisplayPathToSystemPath(const XpStringT<char>& path);
    static XpStringT<char> GetDisplayPath(const XpStringT<char>& path);
    static XpStringT<char> GetDisplayPathEx(const XpStringT<char>& path,
                                            const IXpStringsManagersWrapper* strings,
                                            bool ellipsis);
    // The path with a leading special folder written in that folder's own spelling.
    static XpStringT<char> GetEllipsisDisplayPath(const XpStringT<char>& path);
    static XpStringT<char> GetFileFullNameForDisplay(const XpStringT<char>& path);

    static XpStringT<char> TrimStringForFileName(const char* text);
    static XpStringT<char> TrimStringForFolderName(const char* text);

    // The path with its extension replaced by "." and the given one (without its dot).
    static XpStringT<char> ConvertExt(const XpStringT<char>& path,
                                      const XpStringT<char>& extension);
};
