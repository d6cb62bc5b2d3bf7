#pragma once

#include <optional>
#include <string>

namespace GroupContainer {

// The folder that the processes of one application group share, private to the user:
// $KORVEX_GROUP_CONTAINER when it is an absolute path, else <group> in $XDG_DATA_HOME
// (default ~/.local/share). It is created with mode 0700 when missing, and an existing
// folder of the user's is narrowed to 0700. Nothing when it cannot be located or created,
// or when the path is not a folder owned by the user.
std::optional<std::string> Locate(const std::string& groupIdentifier);

} // namespace GroupContainer
