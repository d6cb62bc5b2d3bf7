/*
 * Owns an AppCore and forwards calls to it. The glue is created in the constructor body, once the
 * AppCore is complete, because the library is given a pointer to it; AppCore's destructor releases
 * it.
 */
#include "IAppCore.h"

IAppCore::IAppCore(Application::MainLoop& mainLoop, IGlueLibrary& library,
                   IHostNetworkServices& network, ResultDatabase resultDatabase)
    : m_pAppCore(std::make_unique<AppCore>(mainLoop, library, network, std::move(resultDatabase))) {
    m_pAppCore->CreateGlue();
}

IAppCore::~IAppCore() = default;

void IAppCore::MethodCall(const std::string& page, const std::string& jsonText) {
    m_pAppCore->MethodCall(page, jsonText);
}

std::string IAppCore::GetPage() const {
    return m_pAppCore->GetPage();
}
