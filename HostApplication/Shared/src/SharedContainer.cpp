/*
 * Joins file names to the group's folder, which is looked up anew on each call; a failed lookup
 * passes through as nothing.
 */
#include "SharedContainer.h"

#include "GroupContainer.h"

namespace SharedContainer {

std::optional<std::string> Folder() {
    return GroupContainer::Locate(kGroupName);
}

std::optional<std::string> FilePath(const char* name) {
    const std::optional<std::string> folder = Folder();
    return folder ? std::optional<std::string>(*folder + "/" + name) : std::nullopt;
}

} // namespace SharedContainer
