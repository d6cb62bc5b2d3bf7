#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IGlueLibrary.h"

using StringMap = std::map<std::string, std::string>;

struct GlueCall {
    std::string command;
    StringMap params;
};

bool operator==(const GlueCall& left, const GlueCall& right);
void PrintTo(const GlueCall& call, std::ostream* out);

// A library whose glue records each call and answers from a table set by the test; the
// callbacks it was given stay reachable, so a test can report events as the library's
// worker would.
class FakeGlueLibrary : public IGlueLibrary {
public:
    KoCoreBrowserPluginGlue* CreateGlueObject(IGlueCallbacks* callbacks) override;
    void DeleteGlueObject(KoCoreBrowserPluginGlue* glue) override;
    void Finalize() override;

    // What the glue answers to the command; {"korvex_result": "success"} when not set.
    void Answer(const std::string& command, const StringMap& result);
    std::vector<GlueCall> Calls() const;
    IGlueCallbacks* Callbacks() const { return callbacks_; }
    // "create", "delete" and "finalize" in the order they happened.
    const std::vector<std::string>& Lifecycle() const { return lifecycle_; }

private:
    class Glue;

    mutable std::mutex lock_;
    std::map<std::string, StringMap> answers_;
    std::vector<GlueCall> calls_;
    IGlueCallbacks* callbacks_ = nullptr;
    std::vector<std::string> lifecycle_;
};
