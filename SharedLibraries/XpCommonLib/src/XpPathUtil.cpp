/*
 * Splits, joins, compares and prettifies paths as plain text with "/" as the delimiter; the disk
 * is touched only through helpers such as GetRootPath and GetSpecialPath. Most of the splitting
 * rests on SplitPath, and most of the joining on Concatenate, which adds a "/" only where one is
 * needed. Comparisons fold the case of ASCII letters alone and do not resolve links or "..".
 * Folder texts may come with or without a trailing "/", so the functions that compare folders even
 * this out first.
 */
#include "XpPathUtil.h"

#include <cstring>
#include <string>

#include "IXpStringsManagersWrapper.h"
#include "XpNeverDestroyed.h"

namespace {

bool endsWithSlash(const XpStringT<char>& text) {
    // The empty test must come first, or the index would be -1.
    return !text.IsEmpty() && text.GetBuffer()[text.Length() - 1] == '/';
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool asciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool asciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// White space of the C locale only: bytes of multi-byte characters never count.
bool asciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Both texts must hold at least count bytes, as there is no check for their end.
bool equalNoCase(const char* first, const char* second, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (asciiLower(first[i]) != asciiLower(second[i])) {
            return false;
        }
    }
    return true;
}

XpStringT<char> withTailDelimiter(const XpStringT<char>& path) {
    XpStringT<char> result(path);
    XpPathUtil::AppendTailPathDelimiter(result);
    return result;
}

// Names on disk may hold ":" and display names may hold "/"; each is shown as the other.
XpStringT<char> swapColonsAndSlashes(const XpStringT<char>& name) {
    // Swapping twice restores the name: a:b/c becomes a/b:c and then a:b/c again. In UTF-8 neither
    // byte occurs inside a multi-byte character, so working byte by byte is enough.
    std::string result(name.GetBuffer(), static_cast<std::size_t>(name.Length()));
    for (char& c : result) {
        if (c == '/') {
            c = ':';
        } else if (c == ':') {
            c = '/';
        }
    }
    return XpStringT<char>(result.c_str());
}

// Compares two runs of digits as numbers; advances both positions past their runs.
int compareNumbers(const char*& first, const char*& second) {
    // Leading zeros go, but one digit stays, so 000 is compared as 0.
    while (*first == '0' && asciiDigit(first[1])) {
        ++first;
    }
    while (*second == '0' && asciiDigit(second[1])) {
        ++second;
    }
    const char* firstEnd = first;
    const char* secondEnd = second;
    while (asciiDigit(*firstEnd)) {
        ++firstEnd;
    }
    while (asciiDigit(*secondEnd)) {
        ++secondEnd;
    }
    int result = 0;
    // Without leading zeros the longer run is the larger number, and runs of equal length order
    // like text. No value is computed, so long digit runs cannot overflow: 007 against 12 becomes
    // 7 against 12 and gives -1.
    if (firstEnd - first != secondEnd - second) {
        result = (firstEnd - first) < (secondEnd - second) ? -1 : 1;
    } else {
        const int order = std::strncmp(first, second, static_cast<std::size_t>(firstEnd - first));
        result = order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    first = firstEnd;
    second = secondEnd;
    return result;
}

} // namespace

void XpPathUtil::SplitPath(const XpStringT<char>& path, XpStringT<char>* folder,
                           XpStringT<char>* name, XpStringT<char>* extension) {
    // One trailing "/" is ignored so that /a/b/ splits like /a/b; a lone "/" is kept and yields
    // the folder "/" with an empty name.
    const XpStringT<char> work =
        path.Length() >= 2 && endsWithSlash(path) ? path.Left(path.Length() - 1) : path;
    const int slash = work.ReverseFind('/');
    int dot = work.ReverseFind('.');
    // A dot before the last "/" belongs to a folder name: in /a.b/c the dot is at 2 and the slash
    // at 4, so there is no extension.
    if (dot < slash) {
        dot = -1;
    }
    const int nameStart = slash + 1;
    const int nameEnd = dot >= 0 ? dot : work.Length();
    // Each output may be null. The folder keeps its "/" and the extension its dot: /a/b.txt gives
    // /a/, b and .txt, while .profile gives an empty name and the extension .profile.
    if (folder != nullptr) {
        *folder = slash >= 0 ? work.Left(slash + 1) : XpStringT<char>();
    }
    if (name != nullptr) {
        *name = work.Mid(nameStart, nameEnd - nameStart);
    }
    if (extension != nullptr) {
        *extension = dot >= 0 ? work.Mid(dot, work.Length() - dot) : XpStringT<char>();
    }
}

XpStringT<char> XpPathUtil::GetFileDir(const XpStringT<char>& path) {
    XpStringT<char> folder;
    SplitPath(path, &folder, nullptr, nullptr);
    return folder;
}

XpStringT<char> XpPathUtil::GetFileName(const XpStringT<char>& path) {
    XpStringT<char> name;
    SplitPath(path, nullptr, &name, nullptr);
    return name;
}

XpStringT<char> XpPathUtil::GetFileExt(const XpStringT<char>& path) {
    // Unlike SplitPath this does not drop a trailing "/", so /a/b.d/ has no extension here.
    const int dot = path.ReverseFind('.');
    if (dot < 0 || dot < path.ReverseFind('/')) {
        return XpStringT<char>();
    }
    return path.Mid(dot, path.Length() - dot);
}

XpStringT<char> XpPathUtil::GetFileFullName(const XpStringT<char>& path) {
    XpStringT<char> work(path);
    // Removes every trailing "/", so /a/b// gives b; a path made of slashes alone gives an empty
    // name.
    while (endsWithSlash(work)) {
        work = work.Left(work.Length() - 1);
    }
    const int slash = work.ReverseFind('/');
    return slash < 0 ? work : work.Mid(slash + 1, work.Length() - slash - 1);
}

XpStringT<char> XpPathUtil::Concatenate(const XpStringT<char>& first,
                                        const XpStringT<char>& second) {
    XpStringT<char> result(first);
    // An empty first part must not gain a "/", or a relative name would turn into an absolute
    // path.
    if (!result.IsEmpty()) {
        AppendTailPathDelimiter(result);
    }
    const char* rest = second.GetBuffer();
    // One leading "/" of the second part is dropped, so /a/ and /b join to /a/b.
    result += rest[0] == '/' ? rest + 1 : rest;
    return result;
}

void XpPathUtil::CutTailPathDelimiter(XpStringT<char>& path) {
    if (endsWithSlash(path)) {
        path = path.Left(path.Length() - 1);
    }
}

void XpPathUtil::AppendTailPathDelimiter(XpStringT<char>& path) {
    if (!endsWithSlash(path)) {
        path += "/";
    }
}

int XpPathUtil::CheckPathRelationship(const XpStringT<char>& first, const XpStringT<char>& second) {
    // The appended "/" keeps /ab from counting as inside /a.
    const XpStringT<char> firstFolder = withTailDelimiter(first);
    const XpStringT<char> secondFolder = withTailDelimiter(second);
    const int firstLength = firstFolder.Length();
    const int secondLength = secondFolder.Length();
    const int shorter = firstLength < secondLength ? firstLength : secondLength;
    // Only the shorter length is compared, so a match means equal or nested: /a and /A/b become
    // /a/ and /A/b/, agree in 3 characters, and the second lies inside the first. An empty path
    // becomes "/" here and therefore equals the root.
    if (!equalNoCase(firstFolder.GetBuffer(), secondFolder.GetBuffer(),
                     static_cast<std::size_t>(shorter))) {
        return kUnrelatedPaths;
    }
    if (firstLength == secondLength) {
        return kEqualPaths;
    }
    return firstLength < secondLength ? kSecondInsideFirst : kFirstInsideSecond;
}

bool XpPathUtil::IsEqualPath(const XpStringT<char>& first, const XpStringT<char>& second) {
    return CheckPathRelationship(first, second) == kEqualPaths;
}

bool XpPathUtil::IsRootPath(const XpStringT<char>& path) {
    XpStringT<char> candidate(path);
    // A bare drive such as C: is completed to C:/ before its root is looked up.
    if (candidate.Length() == 2 && asciiLetter(candidate.GetBuffer()[0]) &&
        candidate.GetBuffer()[1] == ':') {
        candidate += "/";
    }
    // A path whose volume cannot be found is nobody's root, the empty path included.
    const XpStringT<char> root = GetRootPath(candidate);
    return !root.IsEmpty() && candidate.CompareNoCase(root) == 0;
}

bool XpPathUtil::IsRelativePath(const XpStringT<char>& path) {
    const char first = path.GetBuffer()[0];
    // A path starting with "~" counts as absolute, an empty one as relative.
    return first != '/' && first != '~';
}

int XpPathUtil::CompareLogical(const XpStringT<char>& first, const XpStringT<char>& second) {
    const char* a = first.GetBuffer();
    const char* b = second.GetBuffer();
    while (*a != '\0' && *b != '\0') {
        // Digit runs are compared by value, so a2 comes before a10. A result of 0 does not mean
        // identical texts: a01 and A1 compare as equal.
        if (asciiDigit(*a) && asciiDigit(*b)) {
            const int order = compareNumbers(a, b);
            if (order != 0) {
                return order;
            }
            // compareNumbers has already moved both positions past their digits.
            continue;
        }
        // Unsigned values place the bytes of multi-byte characters after ASCII, whatever the sign
        // of char.
        const unsigned char left = static_cast<unsigned char>(asciiLower(*a));
        const unsigned char right = static_cast<unsigned char>(asciiLower(*b));
        if (left != right) {
            return left < right ? -1 : 1;
        }
        ++a;
        ++b;
    }
    // At least one text has ended, so equal bytes mean that both have; otherwise the shorter text
    // comes first.
    if (*a == *b) {
        return 0;
    }
    return *a == '\0' ? -1 : 1;
}

bool XpPathUtil::IsValid(const XpStringT<char>& name) {
    return name.Find('/', 0) < 0 && name.Find('\t', 0) < 0;
}

XpStringT<char> XpPathUtil::InvalidChars() {
    return XpStringT<char>("/");
}

XpStringT<char> XpPathUtil::InvalidCharsForDisplay() {
    // A ":" typed into a display name would become "/" on disk, which no name can hold.
    return XpStringT<char>(":");
}

bool XpPathUtil::IsValidDriveLetter(char letter) {
    return asciiLetter(letter);
}

XpStringT<char> XpPathUtil::ConvertSystemNameToDisplayName(const XpStringT<char>& name) {
    return swapColonsAndSlashes(name);
}

XpStringT<char> XpPathUtil::ConvertDisplayNameToSystemName(const XpStringT<char>& name) {
    // The same swap serves both directions because it is its own inverse.
    return swapColonsAndSlashes(name);
}

XpStringT<char> XpPathUtil::GetDisplayPath(const XpStringT<char>& path) {
    if (path.Length() == 2 && path.GetBuffer()[1] == ':') {
        return path + "\\";
    }
    // Any text of three characters is returned untouched, which keeps the slash of C:/.
    if (path.Length() == 3) {
        return path;
    }
    XpStringT<char> result(path);
    CutTailPathDelimiter(result);
    return result;
}

XpStringT<char> XpPathUtil::GetDisplayPathEx(const XpStringT<char>& path,
                                             const IXpStringsManagersWrapper* strings,
                                             bool ellipsis) {
    const char* text = path.GetBuffer();
    // The part from "<" to ">" is replaced by a message. What follows is appended only from two
    // characters on, so a lone "/" after the ">" is dropped, as is everything when ">" is missing.
    if (strings != nullptr && text[0] == '<') {
        XpStringT<char> result = strings->GetString("Messages/DataBase/NotDriveExists");
        const int close = path.Find('>', 0);
        const XpStringT<char> rest =
            close < 0 ? XpStringT<char>() : path.Mid(close + 1, path.Length() - close - 1);
        if (rest.Length() >= 2) {
            result += rest;
            CutTailPathDelimiter(result);
        }
        return result;
    }
    if (path.Length() == 2 && text[1] == ':') {
        return path + "/";
    }
    if (path.Length() == 3 && asciiLetter(text[0]) && text[1] == ':' && text[2] == '/') {
        return path;
    }
    XpStringT<char> result = ellipsis ? GetEllipsisDisplayPath(path) : path;
    CutTailPathDelimiter(result);
    return result;
}

XpStringT<char> XpPathUtil::GetEllipsisDisplayPath(const XpStringT<char>& path) {
    // The folders the user knows by sight, looked up once: library threads may still show
    // paths while the process exits.
    struct Tables {
        Tables() {
            static const int pathTypes[5] = {kPictures, kMovies, kMusic, kHome, kDesktop};
            for (int i = 0; i < 5; ++i) {
                // The first call can create folders on Linux, where GetSpecialPath makes Pictures,
                // Videos, Music and Desktop even when passed false. Later changes of the
                // environment are not noticed.
                displayName[i] = GetSpecialPath(pathTypes[i], false);
                paths[i] = displayName[i];
                CutTailPathDelimiter(paths[i]);
            }
        }

        XpStringT<char> paths[5];
        XpStringT<char> displayName[5];
    };
    static const XpNeverDestroyed<Tables> lasting;
    const Tables& tables = lasting.Get();
    for (int i = 0; i < 5; ++i) {
        const XpStringT<char>& prefix = tables.paths[i];
        const int length = prefix.Length();
        // An empty entry is a folder that could not be found; as a prefix it would match every
        // path.
        if (length == 0 || path.Length() < length ||
            !equalNoCase(path.GetBuffer(), prefix.GetBuffer(), static_cast<std::size_t>(length))) {
            continue;
        }
        // The match must end at a folder boundary, so /home/ann does not match /home/anna. The
        // index is valid because the path is at least as long as the prefix.
        const char next = path.GetBuffer()[length];
        if (next == '\0' || next == '/') {
            // The matched part takes the spelling of the table, and the rest of the path stays as
            // it was.
            return tables.displayName[i] + path.Mid(length, path.Length() - length);
        }
    }
    return path;
}

XpStringT<char> XpPathUtil::GetFileFullNameForDisplay(const XpStringT<char>& path) {
    const XpStringT<char> display = GetDisplayPath(path);
    const int colon = display.ReverseFind(':');
    return colon < 0 ? XpStringT<char>() : display.Mid(colon + 1, display.Length() - colon - 1);
}

XpStringT<char> XpPathUtil::TrimStringForFileName(const char* text) {
    const char* start = text != nullptr ? text : "";
    // Only leading white space goes; trailing white space stays. Null is treated as empty text.
    while (asciiSpace(*start)) {
        ++start;
    }
    return XpStringT<char>(start);
}

XpStringT<char> XpPathUtil::TrimStringForFolderName(const char* text) {
    const char* start = text != nullptr ? text : "";
    // Dots are removed at both ends but kept inside: " ..a.b. " gives a.b, and a text of dots and
    // spaces alone gives an empty name.
    while (asciiSpace(*start) || *start == '.') {
        ++start;
    }
    std::size_t length = std::strlen(start);
    while (length > 0 && (asciiSpace(start[length - 1]) || start[length - 1] == '.')) {
        --length;
    }
    return XpStringT<char>(std::string(start, length).c_str());
}

XpStringT<char> XpPathUtil::ConvertExt(const XpStringT<char>& path,
                                       const XpStringT<char>& extension) {
    XpStringT<char> folder;
    XpStringT<char> name;
    SplitPath(path, &folder, &name, nullptr);
    return Concatenate(folder, name) + "." + extension;
}
