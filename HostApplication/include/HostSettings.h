#pragma once

#include <chrono>

#include "AppPreferences.h"

// The host's own timers, read from the product's preferences ("com.quor.VexaDownloader",
// the same store as the library's settings) in milliseconds; a missing value, one of another
// kind or one below 1 keeps the default.
struct HostTimerSettings {
    // "BrowserCheckInterval": how often the host looks for the browser and polls requests.
    std::chrono::milliseconds browserCheckInterval{1000};
    // "IdleTerminateInterval": how long the host lives after the last delivery of results
    // while no page holds the core.
    std::chrono::milliseconds idleTerminateInterval{600000};
};

constexpr char kHostPreferencesIdentifier[] = "com.quor.VexaDownloader";
constexpr char kBrowserCheckIntervalKey[] = "BrowserCheckInterval";
constexpr char kIdleTerminateIntervalKey[] = "IdleTerminateInterval";

HostTimerSettings ReadHostTimerSettings(const Preferences::AppPreferences& preferences);
