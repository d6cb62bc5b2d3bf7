#pragma once

#include "XpString.h"

#include <fstream>
#include <memory>

// Opens the log file at path for appending, creating it readable by the owner alone; a
// stream that could not be opened is returned in its failed state.
std::unique_ptr<std::ofstream> KoOpenLogFile(const XpStringT<char>& path);
