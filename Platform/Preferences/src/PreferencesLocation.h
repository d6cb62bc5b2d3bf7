#pragma once

#include <string>

namespace Preferences {

// Path of the file that holds an application identifier's values, or empty when the
// identifier is refused (it would leave the folder or hide the file). An empty identifier
// is the running application's executable name.
std::string PreferencesFilePath(const std::string& identifier);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// the home folder's ".config".
std::string ConfigurationFolder();

} // namespace Preferences
