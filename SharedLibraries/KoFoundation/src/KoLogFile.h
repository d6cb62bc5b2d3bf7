#pragma once

#include "XpString.h"

#include <fstream>
#include <memory>

// Log files hold what the user's session did, so only the user may read them.

// Narrows a log folder to its owner.
void KoRestrictFolderToOwner(const XpStringT<char>& folder);

// Opens the log file at path for appending, creating it readable by the owner alone; a
// stream that could not be opened is returned in its failed state.
std::unique_ptr<std::ofstream> KoOpenLogFile(const XpStringT<char>& path);
