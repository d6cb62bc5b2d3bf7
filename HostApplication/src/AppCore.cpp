/*
 * Turns JSON requests from pages into calls on the library's glue object, and writes its answers
 * and events into the result database. MethodCall parses a request, decides by the page now held
 * in m_page who may run a sequence, and writes the answer as a row. Events take another path:
 * NotifyEvent posts them to the main loop, where DeliverEvent writes them for the holding page and
 * frees the core when the sequence ends. CreateGlue has to run before the first request, or
 * callGlue answers with err_unknown.
 */
#include "AppCore.h"

#include <nlohmann/json.hpp>

namespace {

constexpr char kStart[] = "korvex_request_sequence_start";
constexpr char kCancel[] = "korvex_request_sequence_cancel";
constexpr char kCheckOtherInstance[] = "korvex_check_other_instance";
constexpr char kProgressEvent[] = "korvex_ev_progress";
constexpr char kCancelledEvent[] = "korvex_ev_finish_to_cancel_successfully";
// These two values mark a row as the answer to a command or as an event.
constexpr char kResultProcess[] = "return";
constexpr char kEventProcess[] = "callback";

} // namespace

// self_ boxes the this pointer so that posted tasks can hold a weak reference to it and find out
// whether the object still exists.
AppCore::AppCore(Application::MainLoop& mainLoop, IGlueLibrary& library,
                 IHostNetworkServices& network, ResultDatabase resultDatabase)
    : mainLoop_(mainLoop), library_(library), network_(network),
      resultDatabase_(std::move(resultDatabase)), self_(std::make_shared<AppCore*>(this)) {}

AppCore::~AppCore() {
    ReleaseGlue();
}

// The library receives this as its host, so the AppCore must outlive the glue object; the
// destructor sees to that through ReleaseGlue.
void AppCore::CreateGlue() {
    if (m_pGlue == nullptr) {
        m_pGlue = library_.CreateGlueObject(this);
    }
}

// The glue object goes before the library is finalized. Clearing the pointer makes a second call
// do nothing and lets CreateGlue build a new object.
void AppCore::ReleaseGlue() {
    if (m_pGlue != nullptr) {
        library_.DeleteGlueObject(m_pGlue);
        library_.Finalize();
        m_pGlue = nullptr;
    }
}

void AppCore::MethodCall(const std::string& page, const std::string& text) {
    std::string command;
    StringMap params;
    // Text that is not a valid request is dropped without a result row.
    if (!ParseRequest(text, command, params) || command.empty()) {
        return;
    }
    const std::string primary = GetPage();
    if (primary.empty() || primary == page) {
        // Start and cancel claim the core; other commands leave m_page as it is. The claim comes
        // before the call so that events of this sequence find their page.
        if (command == kStart || command == kCancel) {
            SetPage(page);
        }
        WriteResult(page, command, callGlue(command, params));
        return;
    }
    // Another page holds the core: its sequence must go on undisturbed.
    if (command == kCheckOtherInstance) {
        WriteResult(page, command,
                    {{"korvex_result", "success"}, {"check_other_instance_result", "existence"}});
    } else if (command == kCancel) {
        // The other page has no sequence here to cancel, so it gets the success and the finishing
        // event at once, and the holder's glue is not called.
        WriteResult(page, command, {{"korvex_result", "success"}});
        WriteEvent(page, kCancelledEvent, {});
    } else if (command == kStart) {
        WriteResult(page, command, {{"korvex_result", "err_not_primary_instance"}});
    } else {
        WriteResult(page, command, callGlue(command, params));
    }
}

AppCore::StringMap AppCore::callGlue(const std::string& command, const StringMap& params) {
    if (m_pGlue == nullptr) {
        return {{"korvex_result", "err_unknown"}};
    }
    return m_pGlue->MethodCall(command, params);
}

std::string AppCore::GetPage() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_page;
}

void AppCore::SetPage(const std::string& page) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_page = page;
}

// Fills command and params only when the whole request is valid. {"cmd":"x","param":{"a":"1"}}
// gives "x" and a="1"; a missing "param" gives an empty map, while {"a":1} rejects the request
// because 1 is not a string.
bool AppCore::ParseRequest(const std::string& text, std::string& command, StringMap& params) {
    try {
        // With exceptions off, a syntax error yields a discarded value, which is no object and so
        // fails the next test.
        const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
        if (!request.is_object()) {
            return false;
        }
        const auto name = request.find("cmd");
        if (name == request.end() || !name->is_string()) {
            return false;
        }
        StringMap parsed;
        const auto param = request.find("param");
        if (param != request.end()) {
            if (!param->is_object()) {
                return false;
            }
            for (const auto& [key, value] : param->items()) {
                if (!value.is_string()) {
                    return false;
                }
                parsed[key] = value.get<std::string>();
            }
        }
        command = name->get<std::string>();
        params = std::move(parsed);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

bool AppCore::BuildJson(const std::string& key, const std::string& value, const StringMap& map,
                        std::string& text) {
    try {
        nlohmann::json object = nlohmann::json::object();
        object[key] = value;
        // Entries are written after key, so a map entry of the same name replaces its value.
        for (const auto& [name, entry] : map) {
            object[name] = entry;
        }
        // Invalid UTF-8 in a value is replaced; the default handler would throw and the row would
        // not be written.
        text = object.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

void AppCore::WriteResult(const std::string& page, const std::string& command,
                          const StringMap& result) {
    std::string text;
    if (BuildJson("cmd", command, result, text)) {
        InsertRow(page, kResultProcess, text);
    }
}

void AppCore::WriteEvent(const std::string& page, const std::string& eventName,
                         const StringMap& params) {
    std::string text;
    if (BuildJson("event", eventName, params, text)) {
        InsertRow(page, kEventProcess, text);
    }
}

void AppCore::InsertRow(const std::string& page, const std::string& process,
                        const std::string& param) {
    // A row the database refuses even after waiting for the other side is lost; the page
    // has no other way to learn of it.
    resultDatabase_.Insert(page, process, param);
}

void AppCore::DeliverEvent(const std::string& eventName, const StringMap& params) {
    // The event is written while the page is still known. Any event but progress then ends the
    // claim, so the next page can start.
    WriteEvent(GetPage(), eventName, params);
    if (eventName != kProgressEvent) {
        SetPage(std::string());
    }
}

void AppCore::Reserved() {}

// Hands the event to the main loop and returns an empty map without waiting for delivery. The task
// owns copies of the name and parameters. Its weak reference turns it into a no-op once the
// AppCore is gone; the lock keeps the box alive, not the AppCore, so destruction belongs on the
// main loop's thread.
AppCore::StringMap AppCore::NotifyEvent(const std::string& eventName, const StringMap& params,
                                        int) {
    mainLoop_.Post([weak = std::weak_ptr<AppCore*>(self_), eventName, params] {
        if (const std::shared_ptr<AppCore*> self = weak.lock()) {
            (*self)->DeliverEvent(eventName, params);
        }
    });
    return {};
}

void AppCore::ResolveHttpProxy(const std::string& host, unsigned int port, std::string& proxyHost,
                               unsigned int& proxyPort) {
    network_.ResolveHttpProxy(host, port, proxyHost, proxyPort);
}

bool AppCore::GetHttpData(const std::string& url, std::vector<unsigned char>& data) {
    return network_.GetHttpData(url, data);
}
