#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Bounds for evaluating one proxy auto-configuration script, which is downloaded code.
struct ProxyScriptLimits {
    // Wall-clock time from start to answer; the evaluating process is killed after it.
    std::chrono::milliseconds timeLimit{5000};
    unsigned int cpuSeconds = 2;
    std::size_t memoryBytes = 256 * 1024 * 1024;
};

// Runs FindProxyForURL of a script in a separate process (the program VexaPacEvaluator)
// with CPU, memory and time limits, an empty environment and no file writes.
class ProxyScriptEvaluator {
public:
    ProxyScriptEvaluator(std::string evaluatorPath, ProxyScriptLimits limits);

    // The script's answer for url and host ("PROXY a:1; DIRECT" and so on), or nothing when
    // the script could not be evaluated within the limits.
    std::optional<std::string> Evaluate(const std::string& script, const std::string& url,
                                        const std::string& host) const;

private:
    std::string evaluatorPath_;
    ProxyScriptLimits limits_;
};

// VexaPacEvaluator beside the running program.
std::string DefaultProxyScriptEvaluatorPath();
