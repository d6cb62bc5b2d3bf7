#pragma once

#include <map>
#include <string>
#include <vector>

// The library's whole face to its host: the glue object, the callbacks the host hands in,
// and the three functions that are the only names the library exports.

#define VEXA_BP_EXPORT __attribute__((visibility("default")))

// What the host holds. It calls every operation on its main thread, one at a time.
class KoCoreBrowserPluginGlue {
public:
    virtual ~KoCoreBrowserPluginGlue() = default;

    // One command of the page by name; the answer always holds "korvex_result" ("success"
    // or an error word). The start request and "korvex_check_other_instance" block until
    // the library's worker thread has answered.
    virtual std::map<std::string, std::string>
    MethodCall(const std::string& command, const std::map<std::string, std::string>& params) = 0;
    // Files the host's own text unchanged in the log, for levels 1 to 3 only.
    virtual void Logging(int level, const std::string& text) = 0;
};

// What the library needs from its host. NotifyEvent, ResolveHttpProxy and GetHttpData are
// called on the library's worker thread and may block it for as long as they need, but
// must never wait for the thread that calls MethodCall: that thread may be waiting for the
// worker. The object must outlive the glue object it was given to.
class IGlueCallbacks {
public:
    virtual ~IGlueCallbacks() = default;

    // Never called by the library; implementations do nothing.
    virtual void Reserved() = 0;
    // One event for the page. The library passes 0 as the reserved argument and does not
    // use the answer. Must return promptly and must not call back into the glue.
    virtual std::map<std::string, std::string>
    NotifyEvent(const std::string& eventName, const std::map<std::string, std::string>& params,
                int reserved) = 0;
    // The proxy for a TCP connection to host and port; an empty proxy host or port 0 means
    // a direct connection.
    virtual void ResolveHttpProxy(const std::string& host, unsigned int port,
                                  std::string& proxyHost, unsigned int& proxyPort) = 0;
    // Downloads the URL into data; true when the download succeeded.
    virtual bool GetHttpData(const std::string& url, std::vector<unsigned char>& data) = 0;
};

extern "C" {

// A new glue object with its core controller running, or null for null callbacks.
VEXA_BP_EXPORT KoCoreBrowserPluginGlue* CreateGlueObject(IGlueCallbacks* callbacks);
// Stops the glue object's controller and deletes it; null and foreign objects are ignored.
VEXA_BP_EXPORT void DeleteGlueObject(KoCoreBrowserPluginGlue* glue);
// Releases the library's settings and logger; called after DeleteGlueObject.
VEXA_BP_EXPORT void Finalize();
}
