/*
 * Turns the text of the kernel's mountinfo table into device and mount point pairs, kept in the
 * order of its lines, and decides whether such a pair lies on a named disk. Parsing undoes the
 * escapes in both values, so matching and unmounting work on the real paths. Neither step keeps
 * any state between calls.
 */
#include "DAMountTable.h"

#include <cctype>
#include <sstream>

namespace {

// A backslash and three digits are read as one octal character code: in "My\040Camera" the 040 is
// 32, a space. A backslash without three digits after it is copied as it stands.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool AllDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

std::vector<DAMountedVolume> ParseMountInfo(const std::string& text) {
    std::vector<DAMountedVolume> volumes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string field; words >> field;)
            fields.push_back(field);
        // id, parent, major:minor, root, mount point, options, optional fields, "-",
        // file-system type, source, super options.
        std::size_t separator = 6;
        // Optional fields vary in number, so the source is found from the "-". With one of them,
        // as in "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw", the "-" is at index 7 and the
        // source at 9.
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (fields.size() < 5 || separator + 2 >= fields.size())
            continue;
        volumes.push_back({Unescaped(fields[separator + 2]), Unescaped(fields[4])});
    }
    return volumes;
}

bool DAVolumeIsOnDisk(const DAMountedVolume& volume, const std::string& bsdName, bool whole) {
    const std::string prefix = "/dev/" + bsdName;
    if (bsdName.empty() || volume.device.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = volume.device.substr(prefix.size());
    if (rest.empty())
        return true;
    // Text after the name means a partition or another disk, which only a whole-disk request may
    // take.
    if (!whole)
        return false;
    // A name that ends in a digit separates its partition numbers with a letter.
    if (std::isdigit(static_cast<unsigned char>(bsdName.back())))
        return (rest[0] == 'p' || rest[0] == 's') && AllDigits(rest.substr(1));
    // For "sdb" this takes "/dev/sdb10" (rest "10") but not "/dev/sdba".
    return AllDigits(rest);
}
