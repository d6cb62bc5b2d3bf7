/*
 * Builds the text of a trash record and removes lists of files, either into the trash or directly.
 * The path goes into the record percent-encoded byte by byte, while the date is inserted as given.
 */
#include "XpFileOperation.h"
#include "XpTrashInfo.h"

namespace XpTrashInfo {

std::string EncodePath(const std::string& path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            encoded += c;
        } else {
            // The high four bits give the first digit and the low four the second: a space (0x20)
            // becomes "%20", and the two bytes 0xC3 0xA9 become "%C3%A9".
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string Record(const std::string& originalPath, const std::string& deletionDate) {
    return "[Trash Info]\nPath=" + EncodePath(originalPath) + "\nDeletionDate=" + deletionDate +
           "\n";
}

} // namespace XpTrashInfo

XpError XpFileOperation::removeFiles(const std::vector<XpStringT<char>>& paths, bool toTrash) {
    XpError first = kXpErrSuccess;
    for (const XpStringT<char>& path : paths) {
        const XpError error =
            toTrash ? removeFileToRecycleBin(path) : removeFileWithoutUI(path, false);
        // A failure does not stop the loop: the remaining paths are still tried, and the first
        // error is the one returned. An empty list succeeds.
        if (first == kXpErrSuccess) {
            first = error;
        }
    }
    return first;
}
