#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include "IKoCoreController.h"
#include "IKoCoreControllerCallback.h"
#include "KoCoreBrowserPluginGlue.h"
#include "XpError.h"
#include "XpSharedPtr.h"

// The glue object: maps each host command onto one operation of the core controller, and
// the controller's reports, which arrive on its worker thread, onto the host's events and
// requests. It takes no lock: the two threads share only the callbacks pointer, which
// never changes.
class KoCoreBrowserPluginGlueImp : public KoCoreBrowserPluginGlue,
                                   public IKoCoreControllerCallback,
                                   private boost::noncopyable {
public:
    using StringMap = std::map<std::string, std::string>;

    // Without a controller; setupCoreController makes one.
    explicit KoCoreBrowserPluginGlueImp(IGlueCallbacks* callbacks);
    // Takes over a controller made elsewhere (a test's own, for instance); it is destroyed
    // with IKoCoreController::DeleteInstance like one of ours.
    KoCoreBrowserPluginGlueImp(IGlueCallbacks* callbacks, IKoCoreController* controller);
    ~KoCoreBrowserPluginGlueImp() override;

    // A glue object with its controller running; the callbacks must not be null.
    static KoCoreBrowserPluginGlueImp* CreateInstance(IGlueCallbacks* callbacks);
    static void DeleteInstance(KoCoreBrowserPluginGlueImp* glue);
    // Creates the controller when there is none.
    void setupCoreController();

    StringMap MethodCall(const std::string& command, const StringMap& params) override;
    void Logging(int level, const std::string& text) override;

    void OnCoreNotifyStatus(CoreStatus status) override;
    void OnCoreNotifyError(CoreError error, int deviceResultCode) override;
    void OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) override;
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url,
                     XpSharedPtr<std::vector<unsigned char>>& data) override;

private:
    struct Command;
    static const Command kCommands[];

    XpError requestSequenceStart(const StringMap& params, StringMap& result);
    XpError requestSequenceCancel(const StringMap& params, StringMap& result);
    XpError notifyConfirmedDeviceConnection(const StringMap& params, StringMap& result);
    XpError notifyConfirmedExclusiveApplication(const StringMap& params, StringMap& result);
    XpError requestRetryForDeviceBusy(const StringMap& params, StringMap& result);
    XpError checkOtherInstance(const StringMap& params, StringMap& result);
    XpError getEnvironmentInformation(const StringMap& params, StringMap& result);

    void notify(const std::string& eventName, const StringMap& params);

    IGlueCallbacks* callbacks_;     // not owned
    IKoCoreController* controller_; // owned
};
