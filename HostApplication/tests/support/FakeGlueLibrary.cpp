/*
 * Replaces the glue library in tests: each MethodCall is logged in the owning FakeGlueLibrary and
 * answered from its table, or with a success map when the table has no entry. One mutex guards log
 * and table, so a test can use Answer and Calls while another thread is inside MethodCall;
 * callbacks_ and lifecycle_ are used without it. Each glue object keeps a reference to the
 * library, which must outlive it.
 */
#include "FakeGlueLibrary.h"

#include <ostream>

bool operator==(const GlueCall& left, const GlueCall& right) {
    return left.command == right.command && left.params == right.params;
}

// GoogleTest finds this by name to show a call in failure messages, for example "start { a=1 b=2
// }".
void PrintTo(const GlueCall& call, std::ostream* out) {
    *out << call.command << " {";
    for (const auto& [key, value] : call.params) {
        *out << " " << key << "=" << value;
    }
    *out << " }";
}

class FakeGlueLibrary::Glue : public KoCoreBrowserPluginGlue {
public:
    explicit Glue(FakeGlueLibrary& library) : library_(library) {}

    StringMap MethodCall(const std::string& command, const StringMap& params) override {
        const std::lock_guard<std::mutex> lock(library_.lock_);
        library_.calls_.push_back({command, params});
        const auto answer = library_.answers_.find(command);
        return answer != library_.answers_.end() ? answer->second
                                                 : StringMap{{"korvex_result", "success"}};
    }
    void Logging(int, const std::string&) override {}

private:
    FakeGlueLibrary& library_;
};

KoCoreBrowserPluginGlue* FakeGlueLibrary::CreateGlueObject(IGlueCallbacks* callbacks) {
    callbacks_ = callbacks;
    lifecycle_.push_back("create");
    return new Glue(*this);
}

void FakeGlueLibrary::DeleteGlueObject(KoCoreBrowserPluginGlue* glue) {
    lifecycle_.push_back("delete");
    delete glue;
}

void FakeGlueLibrary::Finalize() {
    lifecycle_.push_back("finalize");
}

void FakeGlueLibrary::Answer(const std::string& command, const StringMap& result) {
    const std::lock_guard<std::mutex> lock(lock_);
    answers_[command] = result;
}

std::vector<GlueCall> FakeGlueLibrary::Calls() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return calls_;
}
