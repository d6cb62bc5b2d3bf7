#pragma once

#include <map>
#include <string>

#include "IKoCoreController.h"
#include "XpError.h"

// Adds the answer keys of "korvex_get_environment_information" for the record; 0x8000,
// with no key added, for a platform type the page does not know.
XpError GlueAddEnvironmentKeys(const IKoCoreController::CoreEnvironmentInformation& info,
                               std::map<std::string, std::string>& result);
