#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Every test program of the glue runs with HOME and the XDG folders in a temporary folder
// of its own, so that the library reads no user's settings and writes no user's logs.
class TemporaryHome : public ::testing::Environment {
public:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/glue-home-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            throw std::runtime_error("cannot create a temporary home folder");
        }
        root_ = pattern;
        set("HOME", root_);
        set("XDG_CONFIG_HOME", root_ + "/config");
        set("XDG_STATE_HOME", root_ + "/state");
        set("XDG_DATA_HOME", root_ + "/data");
        set("XDG_CACHE_HOME", root_ + "/cache");
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

::testing::Environment* const temporaryHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryHome);

} // namespace
