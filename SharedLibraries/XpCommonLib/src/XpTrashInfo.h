#pragma once

#include <string>

// The record that a trash keeps beside each trashed item, in the form other desktop tools
// read: the original path (percent-encoded, so that no name can break a line) and the
// local time of the deletion ("YYYY-MM-DDThh:mm:ss").
namespace XpTrashInfo {

std::string Record(const std::string& originalPath, const std::string& deletionDate);

// Every byte but letters, digits, "-", ".", "_", "~" and "/" as "%XX".
std::string EncodePath(const std::string& path);

} // namespace XpTrashInfo
