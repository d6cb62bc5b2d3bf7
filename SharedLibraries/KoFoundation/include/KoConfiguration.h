/*
 * Holds the settings for logging, the device list and the camera exchanges as plain members that
 * Load fills during construction. After that the getters answer from memory, and the system path
 * is the one value that can still be set.
 */
#pragma once

#include "XpString.h"
#include "XpThread.h"

#include <cstdint>
#include <vector>

// The library's settings, read once from the user's preferences and never written back.
// Used as KoSingleton<KoConfiguration>.
class KoConfiguration {
public:
    enum LogFacilityLevel : int32_t {
        LOG_LEVEL_NONE = 0,
        LOG_LEVEL_ERROR = 1,
        LOG_LEVEL_WARNING = 2,
        LOG_LEVEL_INFO = 3,
        LOG_LEVEL_DEVELOP = 4,
    };

    KoConfiguration();
    virtual ~KoConfiguration();

    bool IsEnabledLogToFile() const;
    bool IsEnabledLogToConsole() const;
    LogFacilityLevel GetFacilityLevel() const;
    std::vector<XpStringT<char>> GetLogIgnoredCategories() const;
    XpStringT<char> GetVidPidInfoListURL() const;

    // Milliseconds; each returns 0.
    int GetMtpPollingParam(uint32_t& interval, uint32_t& timeout) const;
    int GetMtpSendRetryParam(uint32_t& count, uint32_t& wait) const;
    int GetMtpRecvRetryParam(uint32_t& count, uint32_t& wait) const;

    XpStringT<char> GetDeviceConnectionForVexaDownloaderMutexName() const;
    XpStringT<char> GetUniqueInstanceMutexName() const;

    XpStringT<char> GetSystemPath() const;
    void SetSystemPath(const XpStringT<char>& path);

private:
    void Load();

    std::vector<XpStringT<char>> logIgnoredCategories_;
    // Either a value of the enumeration or, until Load has run, -1.
    LogFacilityLevel facilityLevel_;
    bool logToFile_;
    bool logToConsole_;
    XpStringT<char> vidPidInfoListURL_;
    uint32_t mtpPollingInterval_;
    uint32_t mtpPollingTimeout_;
    uint32_t mtpRecvRetryCount_;
    uint32_t mtpRecvWait_;
    uint32_t mtpSendRetryCount_;
    uint32_t mtpSendWait_;
    // Set when the settings could not be read in full; the log settings and the list address then
    // answer with fixed defaults.
    bool loadFailed_;
    // Mutable so that the const getters can take it for reading.
    mutable XpRwLock lock_;
    XpStringT<char> systemPath_;
};
