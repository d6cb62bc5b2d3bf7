#pragma once

#include "KoConfiguration.h"
#include "KoMessage.h"
#include "KoMessageLoop.h"
#include "KoMessageQueueHolder.h"
#include "KoWorkThread.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpThread.h"

#include <fstream>
#include <list>
#include <memory>
#include <ostream>
#include <vector>

// Categories under which the modules log.
inline constexpr char LOGCAT_GLUE[] = "Glue";
inline constexpr char LOGCAT_PLUGIN[] = "Plugin";
inline constexpr char LOGCAT_IDCP[] = "IDCP";
inline constexpr char LOGCAT_CORE[] = "Core";
inline constexpr char LOGCAT_MTP[] = "MTP";
inline constexpr char LOGCAT_NETWORK[] = "Network";
inline constexpr char LOGCAT_FOUNDATION[] = "Common";
inline constexpr char LOGCAT_MODESW[] = "ModeSwitch";
inline constexpr char LOGCAT_USB[] = "USB";

// Folder of the log files inside the user's Logs folder.
extern const char* const LogDirName;

// The library's log. Callers file finished lines from any thread; the logger's own thread
// writes them to the console and the log file that the settings ask for. Used as
// KoSingleton<KoLogger>; deleting it writes out every line still queued.
class KoLogger : public KoWorkThread, private KoMessageQueueHolder {
public:
    // Identifier of a queued log line and the key of its text.
    static constexpr int MESSAGE_ID_LOG = 777;
    static constexpr int KEY_LOGMES = 1;

    KoLogger();
    ~KoLogger() override;

    // text is written as it stands; it is never read as a format.
    virtual void Logging(KoConfiguration::LogFacilityLevel level, const XpStringT<char>& category,
                         const XpStringT<char>& text);
    void PostMessage(const XpSharedPtr<KoMessage>& message) override;
    XpSharedPtr<KoMessage> PopMessage() override;

protected:
    XpError threadMain() override;
    void uninitialize() override;

private:
    void openLogFile();
    bool isIgnored(const XpStringT<char>& category) const;
    // Caller holds the logging lock.
    void writeLine(const XpSharedPtr<KoMessage>& message);

    XpCriticalSection loggingLock_;
    KoMessageEvent messageAvailable_;
    KoConfiguration::LogFacilityLevel level_;
    std::vector<XpStringT<char>> ignoredCategories_;
    std::list<std::ostream*> outputs_;
    std::unique_ptr<std::ofstream> file_;
    XpManualEvent writerRunning_;
};
