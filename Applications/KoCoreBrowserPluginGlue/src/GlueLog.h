#pragma once

#include <string>

#include "XpString.h"

// Log lines of the library boundary; callers format the text first, the logger writes it
// as it stands.
namespace GlueLog {

// Level 3 (information), category "Glue".
void Info(const XpStringT<char>& text);
// Level 1 (error), category "Glue".
void Error(const XpStringT<char>& text);
// The host's own text in category "Plugin" at levels 1 to 3; other levels are dropped.
void Plugin(int level, const std::string& text);

} // namespace GlueLog
