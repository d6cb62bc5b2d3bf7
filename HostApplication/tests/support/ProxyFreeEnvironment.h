#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Clears the proxy variables of this process for the life of the object, so that a proxy
// configured on the machine running the tests cannot come between them and their servers;
// Set() adds one for the test. Everything is put back at the end.
class ProxyFreeEnvironment {
public:
    ProxyFreeEnvironment() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
              "no_proxy", "NO_PROXY", "auto_proxy", "AUTO_PROXY"}) {
            const char* value = std::getenv(name);
            saved_[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
            unsetenv(name);
        }
    }
    ~ProxyFreeEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    ProxyFreeEnvironment(const ProxyFreeEnvironment&) = delete;
    ProxyFreeEnvironment& operator=(const ProxyFreeEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};
