#pragma once

#include <map>
#include <memory>
#include <string>

#include "ProxySettings.h"

// An environment made of the given variables; counts the reads in *reads when given.
inline EnvironmentReader MapEnvironment(std::map<std::string, std::string> variables,
                                        std::shared_ptr<int> reads = nullptr) {
    return [variables = std::move(variables), reads](const std::string& name) {
        if (reads) {
            ++*reads;
        }
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    };
}
