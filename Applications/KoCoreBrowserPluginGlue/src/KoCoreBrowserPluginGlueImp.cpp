/*
 * Connects the host with the core controller in both directions. Host commands come in through
 * MethodCall, which finds the name in a table, runs the matching private method on the controller
 * and turns its code into a result word. Controller reports come back through the callback
 * overrides, which log them and pass them to the host's callbacks object. The controller is given
 * this object as its callback target, so it has to be created after the glue is built and
 * destroyed before the glue is gone.
 */
#include "KoCoreBrowserPluginGlueImp.h"

#include "GlueEnvironment.h"
#include "GlueEvents.h"
#include "GlueLog.h"
#include "KoCoreResultCodes.h"

namespace {

constexpr char kResultKey[] = "korvex_result";

// The empty text when the parameter is missing.
std::string findParam(const KoCoreBrowserPluginGlueImp::StringMap& params,
                      const std::string& name) {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

} // namespace

// One row of the command table; only the start request tells "not the primary instance"
// apart from other failures.
struct KoCoreBrowserPluginGlueImp::Command {
    const char* name;
    // Run by MethodCall only when there is a controller, so the methods in this column use
    // controller_ without a check of their own. They may add keys to the result, but
    // "korvex_result" is left to MethodCall.
    XpError (KoCoreBrowserPluginGlueImp::*run)(const StringMap& params, StringMap& result);
    bool reportsNotPrimaryInstance;
};

// Names are matched exactly and each occurs once, so the order of the rows does not matter. A new
// command needs a row here and a method of the same signature.
const KoCoreBrowserPluginGlueImp::Command KoCoreBrowserPluginGlueImp::kCommands[] = {
    {"korvex_request_sequence_start", &KoCoreBrowserPluginGlueImp::requestSequenceStart, true},
    {"korvex_request_sequence_cancel", &KoCoreBrowserPluginGlueImp::requestSequenceCancel, false},
    {"korvex_notify_confirmed_device_connection",
     &KoCoreBrowserPluginGlueImp::notifyConfirmedDeviceConnection, false},
    {"korvex_notify_confirmed_exclusive_application",
     &KoCoreBrowserPluginGlueImp::notifyConfirmedExclusiveApplication, false},
    {"korvex_request_retry_for_device_busy", &KoCoreBrowserPluginGlueImp::requestRetryForDeviceBusy,
     false},
    {"korvex_check_other_instance", &KoCoreBrowserPluginGlueImp::checkOtherInstance, false},
    {"korvex_get_environment_information", &KoCoreBrowserPluginGlueImp::getEnvironmentInformation,
     false},
};

// Until setupCoreController has run, each known command on such an object answers "err_unknown".
KoCoreBrowserPluginGlueImp::KoCoreBrowserPluginGlueImp(IGlueCallbacks* callbacks)
    : KoCoreBrowserPluginGlueImp(callbacks, nullptr) {}

KoCoreBrowserPluginGlueImp::KoCoreBrowserPluginGlueImp(IGlueCallbacks* callbacks,
                                                       IKoCoreController* controller)
    : callbacks_(callbacks), controller_(controller) {}

// The controller is destroyed in the body, while the members and overrides of this object are
// still in place, because its worker may report until it has stopped.
KoCoreBrowserPluginGlueImp::~KoCoreBrowserPluginGlueImp() {
    GlueLog::Info("Glue destructor called");
    IKoCoreController::DeleteInstance(controller_);
    controller_ = nullptr;
}

// Done in two steps because the controller receives a pointer to the glue: the object is complete
// before the worker thread can call into it.
KoCoreBrowserPluginGlueImp* KoCoreBrowserPluginGlueImp::CreateInstance(IGlueCallbacks* callbacks) {
    KoCoreBrowserPluginGlueImp* glue = new KoCoreBrowserPluginGlueImp(callbacks);
    glue->setupCoreController();
    return glue;
}

void KoCoreBrowserPluginGlueImp::DeleteInstance(KoCoreBrowserPluginGlueImp* glue) {
    delete glue;
}

// The check keeps a controller that was handed to the constructor and makes a second call do
// nothing.
void KoCoreBrowserPluginGlueImp::setupCoreController() {
    if (controller_ == nullptr) {
        controller_ = IKoCoreController::CreateInstance(this);
    }
}

KoCoreBrowserPluginGlueImp::StringMap
KoCoreBrowserPluginGlueImp::MethodCall(const std::string& command, const StringMap& params) {
    XpStringT<char> line;
    // The name is an argument of the format, never the format itself, so percent signs in it are
    // plain text. The log line ends at an embedded zero character, while the comparison below sees
    // the full length.
    line.Format("[%s] call", command.c_str());
    GlueLog::Info(line);
    // Success is the starting value and only a matched command that fails replaces it, so a name
    // missing from the table also answers "success".
    StringMap result{{kResultKey, "success"}};
    for (const Command& row : kCommands) {
        if (command != row.name) {
            continue;
        }
        // A missing controller counts as a general failure of the command, and the method is not
        // run.
        const XpError code =
            controller_ != nullptr ? (this->*row.run)(params, result) : kXpErrGeneric;
        // Code 0xC001 from the start request gives "err_not_primary_instance"; the same code from
        // the cancel request gives "err_unknown", because its row does not tell the two apart.
        if (code != kXpErrSuccess) {
            result[kResultKey] = row.reportsNotPrimaryInstance && code == kKoErrOtherInstance
                                     ? "err_not_primary_instance"
                                     : "err_unknown";
        }
        break;
    }
    return result;
}

void KoCoreBrowserPluginGlueImp::Logging(int level, const std::string& text) {
    GlueLog::Plugin(level, text);
}

// A missing "trigger_url" is passed on as an empty text; whether that is acceptable is left to the
// controller's answer.
XpError KoCoreBrowserPluginGlueImp::requestSequenceStart(const StringMap& params, StringMap&) {
    return controller_->RequestDownload(findParam(params, "trigger_url"));
}

XpError KoCoreBrowserPluginGlueImp::requestSequenceCancel(const StringMap&, StringMap&) {
    return controller_->RequestCancel();
}

XpError KoCoreBrowserPluginGlueImp::notifyConfirmedDeviceConnection(const StringMap&, StringMap&) {
    return controller_->ConfirmedDeviceConnection();
}

XpError KoCoreBrowserPluginGlueImp::notifyConfirmedExclusiveApplication(const StringMap&,
                                                                        StringMap&) {
    return controller_->ConfirmedExclusiveApplications();
}

XpError KoCoreBrowserPluginGlueImp::requestRetryForDeviceBusy(const StringMap&, StringMap&) {
    return controller_->RequestRetryForDeviceBusy();
}

// The flag is read only after a successful check, so a failed one adds no key that could be taken
// for "absence".
XpError KoCoreBrowserPluginGlueImp::checkOtherInstance(const StringMap&, StringMap& result) {
    bool otherInstance = false;
    const XpError code = controller_->CheckOtherInstance(&otherInstance);
    if (code == kXpErrSuccess) {
        result["check_other_instance_result"] = otherInstance ? "existence" : "absence";
    }
    return code;
}

// Either step can fail: the controller's code is returned as it is, and a platform type without a
// name fails in GlueAddEnvironmentKeys. In both cases the result gains no environment key.
XpError KoCoreBrowserPluginGlueImp::getEnvironmentInformation(const StringMap&, StringMap& result) {
    IKoCoreController::CoreEnvironmentInformation info;
    const XpError code = controller_->GetEnvironmentInformation(info);
    return code != kXpErrSuccess ? code : GlueAddEnvironmentKeys(info, result);
}

// Logged before the lookup, so a status without an event name still leaves a trace.
void KoCoreBrowserPluginGlueImp::OnCoreNotifyStatus(CoreStatus status) {
    XpStringT<char> line;
    line.Format("Accepted CoreStatus (0x%X)", static_cast<unsigned int>(status));
    GlueLog::Info(line);
    if (const std::string* name = GlueStatusEventName(status)) {
        notify(*name, StringMap());
    }
}

// The device's code travels as decimal text, so 12 arrives as "12". An error without an event name
// is logged with its code but not sent.
void KoCoreBrowserPluginGlueImp::OnCoreNotifyError(CoreError error, int deviceResultCode) {
    XpStringT<char> line;
    line.Format("Accepted CoreError (0x%X) < DeviceResultCode:%d >",
                static_cast<unsigned int>(error), deviceResultCode);
    GlueLog::Error(line);
    if (const std::string* name = GlueErrorEventName(error)) {
        notify(*name, StringMap{{"device_result_code", std::to_string(deviceResultCode)}});
    }
}

// Sent without a log line of its own, unlike the status and error reports.
void KoCoreBrowserPluginGlueImp::OnCoreNotifyDownloadProgress(const CoreDLProgress& progress) {
    notify(kGlueProgressEventName, GlueProgressParameters(progress));
}

void KoCoreBrowserPluginGlueImp::ResolveHttpProxy(const std::string& host, unsigned int port,
                                                  std::string& proxyHost, unsigned int& proxyPort) {
    XpStringT<char> line;
    line.Format("Delegates ResolveHttpProxy for '%s:%u'", host.c_str(), port);
    GlueLog::Info(line);
    // The host writes straight into the controller's variables; what it leaves there is returned
    // unchanged.
    callbacks_->ResolveHttpProxy(host, port, proxyHost, proxyPort);
    line.Format("Delegates ResolveHttpProxy to '%s:%u'", proxyHost.c_str(), proxyPort);
    GlueLog::Info(line);
    // Both parts must be set to count as a proxy: a host name with port 0 is logged as "direct".
    // The test affects this log line only.
    line.Format("Delegates ResolveHttpProxy --> %s",
                !proxyHost.empty() && proxyPort != 0 ? "proxy" : "direct");
    GlueLog::Info(line);
}

// The host fills the caller's own vector in place, and the caller must go by the answer, since a
// failed download may have left some bytes in it.
bool KoCoreBrowserPluginGlueImp::GetHttpData(const std::string& url,
                                             XpSharedPtr<std::vector<unsigned char>>& data) {
    XpStringT<char> line;
    line.Format("Delegates GetHttpData for '%s'", url.c_str());
    GlueLog::Info(line);
    // A caller that hands in no vector gets a failed download rather than a crash.
    const bool succeeded = data.get() != nullptr && callbacks_->GetHttpData(url, *data);
    line.Format("Delegates GetHttpData --> %s", succeeded ? "succeeded" : "failed");
    GlueLog::Info(line);
    return succeeded;
}

// The single way out for status, error and progress events. It runs on the thread that made the
// report and returns only when the host has finished with the event.
void KoCoreBrowserPluginGlueImp::notify(const std::string& eventName, const StringMap& params) {
    callbacks_->NotifyEvent(eventName, params, 0);
}
