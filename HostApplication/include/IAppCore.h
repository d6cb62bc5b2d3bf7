#pragma once

#include <memory>
#include <string>

#include "AppCore.h"

// What the application holds for the life of the process: it makes the AppCore, whose
// glue and with it the library's controller start at once, and passes text in and out.
class IAppCore {
public:
    IAppCore(Application::MainLoop& mainLoop, IGlueLibrary& library, IHostNetworkServices& network,
             ResultDatabase resultDatabase);
    // Deletes the AppCore, which releases the glue.
    ~IAppCore();
    IAppCore(const IAppCore&) = delete;
    IAppCore& operator=(const IAppCore&) = delete;

    // One request text from the command database, with the identifier of its page.
    void MethodCall(const std::string& page, const std::string& jsonText);
    // The page that holds the core; empty while none does.
    std::string GetPage() const;

private:
    std::unique_ptr<AppCore> m_pAppCore;
};
