#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IGlueLibrary.h"
#include "IHostNetworkServices.h"
#include "KoCoreBrowserPluginGlue.h"
#include "MainLoop.h"
#include "SharedDatabases.h"

// The host's bridge to the core library: it owns the glue object, answers the library's
// callbacks, turns each page request into one call of the glue and writes every result and
// event into the result database. One page at a time holds the core (the primary page);
// the host answers other pages' start, cancel and instance-check requests itself.
//
// Everything but the library's callbacks runs on the main loop's thread.
class AppCore : public IGlueCallbacks {
public:
    using StringMap = std::map<std::string, std::string>;

    AppCore(Application::MainLoop& mainLoop, IGlueLibrary& library, IHostNetworkServices& network,
            ResultDatabase resultDatabase);
    // Releases the glue; events the library reported before are not written any more.
    ~AppCore() override;
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // Creates the glue object once; the library's controller starts here.
    void CreateGlue();
    // Deletes the glue object and finalizes the library, once.
    void ReleaseGlue();

    // One request text of a page. A request that is not a JSON object with a non-empty
    // text "cmd" and, when present, a "param" object of texts is dropped without a row.
    void MethodCall(const std::string& page, const std::string& text);
    // The page that holds the core; empty while none does.
    std::string GetPage() const;
    void SetPage(const std::string& page);

    static bool ParseRequest(const std::string& text, std::string& command, StringMap& params);
    // The map as a pretty-printed JSON object plus key = value (a key of the map wins).
    // Text that is not valid UTF-8 is written with replacement characters, so one bad
    // byte from the camera does not cost the whole row.
    static bool BuildJson(const std::string& key, const std::string& value, const StringMap& map,
                          std::string& text);
    void WriteResult(const std::string& page, const std::string& command, const StringMap& result);
    void WriteEvent(const std::string& page, const std::string& eventName, const StringMap& params);
    void InsertRow(const std::string& page, const std::string& process, const std::string& param);
    // The main-loop half of NotifyEvent: written for the primary page, and any event but
    // progress frees the core.
    void DeliverEvent(const std::string& eventName, const StringMap& params);

    // IGlueCallbacks, called by the library on its worker thread.
    void Reserved() override;
    StringMap NotifyEvent(const std::string& eventName, const StringMap& params,
                          int reserved) override;
    void ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                          unsigned int& proxyPort) override;
    bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) override;

private:
    StringMap callGlue(const std::string& command, const StringMap& params);

    mutable std::mutex m_mutex;
    std::string m_page;
    KoCoreBrowserPluginGlue* m_pGlue = nullptr;

    Application::MainLoop& mainLoop_;
    IGlueLibrary& library_;
    IHostNetworkServices& network_;
    const ResultDatabase resultDatabase_;
    // Work items queued for the main loop hold this weakly and do nothing once it is gone.
    std::shared_ptr<AppCore*> self_;
};
