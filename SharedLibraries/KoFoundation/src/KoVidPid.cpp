/*
 * Turns a downloaded or stored JSON device list into vendor and product identifiers with a USB
 * mode, and selects entries by mode. AnalyzeVidPidInfo parses the bytes, ReadIdSet flattens the
 * families, and a failure on the way is logged and gives an empty list.
 */
#include "KoVidPid.h"

#include "KoJsonParser.h"
#include "KoLogger.h"
#include "KoSingleton.h"

#include <boost/property_tree/json_parser/error.hpp>

#include <cstdlib>
#include <string>

namespace {

void LogError(const char* text) {
    KoSingleton<KoLogger>::GetInstance()->Logging(KoConfiguration::LOG_LEVEL_ERROR,
                                                  LOGCAT_FOUNDATION, text);
}

// The comparison is exact and case-sensitive; a name not in the table gives KoUsbModeNone instead
// of failing the document.
KoUsbMode ToUsbMode(const std::string& hostmode) {
    struct Name {
        const char* text;
        KoUsbMode mode;
    };
    static const Name names[] = {
        {"mtp", KoUsbModeMtp},
        {"massstorage", KoUsbModeMassStorage},
        {"mtpapptransfer", KoUsbModeAppTransfer},
        {"auto", KoUsbModeAuto},
    };
    for (const Name& name : names) {
        if (hostmode == name.text) {
            return name.mode;
        }
    }
    return KoUsbModeNone;
}

// Hexadecimal text, "0x" allowed, read up to the first non-digit and cut to 16 bits.
uint16_t ToIdentifier(const std::string& text) {
    // "0x1a2B" gives 0x1A2B, "12345" is cut to 0x2345, and text without leading digits gives 0.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

KoVidPidInfoList ReadIdSet(const boost::property_tree::ptree& document) {
    KoVidPidInfoList list;
    // A family with two pid entries adds two list entries sharing its vid and mode. A missing key
    // throws, which discards the entries collected so far.
    for (const auto& family : document.get_child("idset")) {
        const KoUsbMode mode = ToUsbMode(family.second.get<std::string>("hostmode"));
        const uint16_t vid = ToIdentifier(family.second.get<std::string>("vid"));
        for (const auto& pid : family.second.get_child("pid")) {
            list.emplace_back(vid, ToIdentifier(pid.second.data()), mode);
        }
    }
    return list;
}

} // namespace

KoVidPidInfoList
KoVidPidInfoList::AnalyzeVidPidInfo(const XpSharedPtr<std::vector<unsigned char>>& document) {
    if (document.get() == nullptr || document->empty()) {
        LogError("Empty PID/VID Info Data");
        return KoVidPidInfoList();
    }
    XpStringT<char> text;
    text.AssignUTF8Char(*document);
    KoJsonParser parser;
    if (parser.SetJsonString(text) != 0) {
        LogError("Parse Error PID/VID Info Data : Initialize");
        return KoVidPidInfoList();
    }
    try {
        return ReadIdSet(parser.GetDocument());
    } catch (const boost::property_tree::json_parser::json_parser_error&) {
        LogError("Parse Error PID/VID Info Data : Parsing");
    } catch (...) {
        // A missing key lands here too: the property tree throws a path error, not a
        // json_parser_error.
        LogError("Parse Error PID/VID Info Data : Unknown");
    }
    return KoVidPidInfoList();
}

void KoVidPidInfoList::SelectVidPidList(KoUsbMode mask, std::vector<KoVidPid>& selected) const {
    selected.clear();
    for (const KoVidPidInfo& info : *this) {
        // Modes are tested as bits, so one mask can select several modes.
        if ((info.GetMode() & mask) != 0) {
            selected.emplace_back(info.GetVid(), info.GetPid());
        }
    }
}
