#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "ScopedTestHome.h"

namespace {

// Every test program of the glue runs with HOME and the XDG folders in a temporary folder
// of its own, so that the library reads no user's settings and writes no user's logs.
class TemporaryHome : public ::testing::Environment {
public:
    void SetUp() override {
        home_.reset(new ScopedTestHome());
        std::filesystem::create_directories(home_->Root() + "/tmp");
    }

    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<ScopedTestHome> home_;
};

::testing::Environment* const temporaryHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryHome);

} // namespace
