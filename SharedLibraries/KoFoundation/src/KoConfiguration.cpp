#include "KoConfiguration.h"

#include "XpPathUtil.h"
#include "XpRegistry.h"

#include <memory>

#ifndef VEXA_PORTAL_HOST
#error "VEXA_PORTAL_HOST names the portal server that publishes the supported-device list"
#endif

namespace {

const char* const kPreferencesIdentifier = "com.quor.VexaDownloader";
const char* const kBuiltInVidPidInfoListURL =
    "https://" VEXA_PORTAL_HOST "/portal/pcapp/pidlist.json";
const char* const kDeviceConnectionMutexFolder = "/var/tmp/";
const char* const kDeviceConnectionMutexName = "VexaDownloaderDeviceConnectionMutex";
const char* const kUniqueInstanceMutexName = "Internet Plug-Ins/VexaDownloader.plugin";

const int kRegistryDomain = 0;

const uint32_t kDefaultPollingInterval = 100;
const uint32_t kDefaultPollingTimeout = 10;
const uint32_t kDefaultRecvRetryCount = 5;
const uint32_t kDefaultRecvWait = 200;
const uint32_t kDefaultSendRetryCount = 5;
const uint32_t kDefaultSendWait = 500;

// A read lock for one scope; XpSingleLock takes the write lock.
class ReadLock {
public:
    explicit ReadLock(XpRwLock& lock) : m_lock(lock) { m_lock.RdLock(kXpWaitForever); }
    ~ReadLock() { m_lock.Unlock(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    XpRwLock& m_lock;
};

KoConfiguration::LogFacilityLevel ToFacilityLevel(int32_t stored) {
    if (stored < KoConfiguration::LOG_LEVEL_ERROR || stored > KoConfiguration::LOG_LEVEL_DEVELOP) {
        return KoConfiguration::LOG_LEVEL_NONE;
    }
    return static_cast<KoConfiguration::LogFacilityLevel>(stored);
}

} // namespace

KoConfiguration::KoConfiguration()
    : m_facilityLevel(static_cast<LogFacilityLevel>(-1)), m_logToFile(false), m_logToConsole(false),
      m_mtpPollingInterval(kDefaultPollingInterval), m_mtpPollingTimeout(kDefaultPollingTimeout),
      m_mtpRecvRetryCount(kDefaultRecvRetryCount), m_mtpRecvWait(kDefaultRecvWait),
      m_mtpSendRetryCount(kDefaultSendRetryCount), m_mtpSendWait(kDefaultSendWait),
      m_loadFailed(false) {
    Load();
}

KoConfiguration::~KoConfiguration() = default;

void KoConfiguration::Load() {
    XpSingleLock writing(&m_lock);
    try {
        const std::unique_ptr<XpRegistry, void (*)(XpRegistry*)> registry(
            XpCreateRegistry("", kRegistryDomain, kXpRegistryRead, kPreferencesIdentifier),
            &XpDestroyRegistry);
        if (!registry) {
            m_loadFailed = true;
        } else {
            // The camera values come after the ignored categories, so a list holding
            // something other than text leaves them at their defaults.
            m_logIgnoredCategories = registry->FindStringArray("LogIgnoredCategories", {});
            m_facilityLevel =
                ToFacilityLevel(registry->FindInt32("LogFacilityLevel", LOG_LEVEL_NONE));
            m_logToFile = registry->FindBool("EnabledLogToFile", false);
            m_logToConsole = registry->FindBool("EnabledLogToConsole", false);
            m_vidPidInfoListURL =
                registry->FindString("SupportedDevicesInfoURL", kBuiltInVidPidInfoListURL);
            // Taken as read, without a range check.
            m_mtpRecvRetryCount =
                registry->FindInt32("MtpRecieveRetryCount", kDefaultRecvRetryCount);
            m_mtpRecvWait = registry->FindInt32("MtpRecieveWaitTime", kDefaultRecvWait);
            m_mtpSendRetryCount = registry->FindInt32("MtpSendRetryCount", kDefaultSendRetryCount);
            m_mtpSendWait = registry->FindInt32("MtpSendWaitTime", kDefaultSendWait);
            m_mtpPollingInterval =
                registry->FindInt32("MtpPollingIntervalTime", kDefaultPollingInterval);
            m_mtpPollingTimeout =
                registry->FindInt32("MtpPollingTimeoutTime", kDefaultPollingTimeout);
        }
    } catch (...) {
        m_loadFailed = true;
    }
    if (m_loadFailed) {
        m_logIgnoredCategories.clear();
        m_facilityLevel = LOG_LEVEL_NONE;
        m_logToFile = false;
        m_logToConsole = false;
        m_vidPidInfoListURL = kBuiltInVidPidInfoListURL;
    }
}

bool KoConfiguration::IsEnabledLogToFile() const {
    ReadLock reading(m_lock);
    return !m_loadFailed && m_logToFile;
}

bool KoConfiguration::IsEnabledLogToConsole() const {
    ReadLock reading(m_lock);
    return !m_loadFailed && m_logToConsole;
}

KoConfiguration::LogFacilityLevel KoConfiguration::GetFacilityLevel() const {
    ReadLock reading(m_lock);
    return m_loadFailed ? LOG_LEVEL_NONE : m_facilityLevel;
}

std::vector<XpStringT<char>> KoConfiguration::GetLogIgnoredCategories() const {
    ReadLock reading(m_lock);
    return m_loadFailed ? std::vector<XpStringT<char>>() : m_logIgnoredCategories;
}

XpStringT<char> KoConfiguration::GetVidPidInfoListURL() const {
    ReadLock reading(m_lock);
    if (m_loadFailed || m_vidPidInfoListURL.IsEmpty()) {
        return kBuiltInVidPidInfoListURL;
    }
    return m_vidPidInfoListURL;
}

// The camera values are only written by the constructor, so they are read without the lock.
int KoConfiguration::GetMtpPollingParam(uint32_t& interval, uint32_t& timeout) const {
    interval = m_mtpPollingInterval;
    timeout = m_mtpPollingTimeout;
    return 0;
}

int KoConfiguration::GetMtpSendRetryParam(uint32_t& count, uint32_t& wait) const {
    count = m_mtpSendRetryCount;
    wait = m_mtpSendWait;
    return 0;
}

int KoConfiguration::GetMtpRecvRetryParam(uint32_t& count, uint32_t& wait) const {
    count = m_mtpRecvRetryCount;
    wait = m_mtpRecvWait;
    return 0;
}

XpStringT<char> KoConfiguration::GetDeviceConnectionForVexaDownloaderMutexName() const {
    return XpPathUtil::Concatenate(kDeviceConnectionMutexFolder, kDeviceConnectionMutexName);
}

XpStringT<char> KoConfiguration::GetUniqueInstanceMutexName() const {
    // Joined to the local-domain Library folder, which this platform lacks: an empty folder
    // leaves the name alone.
    return XpPathUtil::Concatenate("", kUniqueInstanceMutexName);
}

XpStringT<char> KoConfiguration::GetSystemPath() const {
    ReadLock reading(m_lock);
    return m_systemPath;
}

void KoConfiguration::SetSystemPath(const XpStringT<char>& path) {
    XpSingleLock writing(&m_lock);
    m_systemPath = path;
}
