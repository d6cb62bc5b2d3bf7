#pragma once

#include <map>
#include <string>

#include "KoCoreBrowserPluginGlue.h"

// A glue object the library did not make; it tells when it is destroyed.
class ForeignGlue : public KoCoreBrowserPluginGlue {
public:
    explicit ForeignGlue(bool& destroyed) : destroyed_(destroyed) {}
    ~ForeignGlue() override { destroyed_ = true; }

    std::map<std::string, std::string>
    MethodCall(const std::string&, const std::map<std::string, std::string>&) override {
        return {};
    }
    void Logging(int, const std::string&) override {}

private:
    bool& destroyed_;
};
