/*
 * Hands each line to the shared KoLogger with a level and category fixed here, except that the
 * host's own lines bring their level with them.
 */
#include "GlueLog.h"

#include "KoConfiguration.h"
#include "KoLogger.h"
#include "KoSingleton.h"

namespace {

void write(KoConfiguration::LogFacilityLevel level, const char* category,
           const XpStringT<char>& text) {
    KoSingleton<KoLogger>::GetInstance()->Logging(level, category, text);
}

} // namespace

namespace GlueLog {

void Info(const XpStringT<char>& text) {
    write(KoConfiguration::LOG_LEVEL_INFO, LOGCAT_GLUE, text);
}

void Error(const XpStringT<char>& text) {
    write(KoConfiguration::LOG_LEVEL_ERROR, LOGCAT_GLUE, text);
}

// The range is checked before the cast, so a level such as 0 or 4 writes nothing.
void Plugin(int level, const std::string& text) {
    if (level >= KoConfiguration::LOG_LEVEL_ERROR && level <= KoConfiguration::LOG_LEVEL_INFO) {
        write(static_cast<KoConfiguration::LogFacilityLevel>(level), LOGCAT_PLUGIN, text);
    }
}

} // namespace GlueLog
