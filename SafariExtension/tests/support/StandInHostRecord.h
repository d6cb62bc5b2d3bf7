#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// What the stand-in host wrote down in the container, waited for up to a few seconds.
std::optional<nlohmann::json> AwaitStandInHost(const std::string& container);
// Ends the stand-in host of that record and, when it is our child, collects it.
void StopStandInHost(const nlohmann::json& record);
