/*
 * Reads the host's two timer intervals from the stored preferences, in milliseconds. A value that
 * is missing, zero or negative leaves the default from HostTimerSettings in place.
 */
#include "HostSettings.h"

namespace {

void ReadInterval(const Preferences::AppPreferences& preferences, const char* key,
                  std::chrono::milliseconds& interval) {
    const std::optional<std::int32_t> stored = preferences.GetInteger(key);
    if (stored && *stored > 0) {
        interval = std::chrono::milliseconds(*stored);
    }
}

} // namespace

HostTimerSettings ReadHostTimerSettings(const Preferences::AppPreferences& preferences) {
    HostTimerSettings settings;
    ReadInterval(preferences, kBrowserCheckIntervalKey, settings.browserCheckInterval);
    ReadInterval(preferences, kIdleTerminateIntervalKey, settings.idleTerminateInterval);
    return settings;
}
