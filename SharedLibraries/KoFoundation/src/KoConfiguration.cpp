/*
 * Reads the preferences in one pass and answers from memory afterwards, so an existing object does
 * not see a later change to them. Load turns both a registry that cannot be opened and an
 * exception into loadFailed_. The getters for logging and the list address test that flag under a
 * read lock and fall back to fixed values, while the camera getters return their members without
 * testing it. The mutex names are built from constants, and the system path is whatever
 * SetSystemPath last stored.
 */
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

// These defaults serve twice: the constructor starts the camera members with them, and Load passes
// them as the fallback for each key. So they also hold when the registry cannot be opened.
const uint32_t kDefaultPollingInterval = 100;
const uint32_t kDefaultPollingTimeout = 10;
const uint32_t kDefaultRecvRetryCount = 5;
const uint32_t kDefaultRecvWait = 200;
const uint32_t kDefaultSendRetryCount = 5;
const uint32_t kDefaultSendWait = 500;

// A read lock for one scope; XpSingleLock takes the write lock.
class ReadLock {
public:
    // Takes the shared side, so getters do not shut one another out; they wait only for Load or
    // SetSystemPath.
    explicit ReadLock(XpRwLock& lock) : lock_(lock) { lock_.RdLock(kXpWaitForever); }
    ~ReadLock() { lock_.Unlock(); }
    // A copy would unlock the same lock a second time when it went out of scope.
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    XpRwLock& lock_;
};

// Maps a stored number outside 1 to 4 to no logging: 3 gives LOG_LEVEL_INFO, while 5 and -1 give
// LOG_LEVEL_NONE. A stored 0 fails the first test and ends up as LOG_LEVEL_NONE too.
KoConfiguration::LogFacilityLevel ToFacilityLevel(int32_t stored) {
    if (stored < KoConfiguration::LOG_LEVEL_ERROR || stored > KoConfiguration::LOG_LEVEL_DEVELOP) {
        return KoConfiguration::LOG_LEVEL_NONE;
    }
    return static_cast<KoConfiguration::LogFacilityLevel>(stored);
}

} // namespace

// The level starts at -1, outside the enumeration's named values, but no getter returns that: Load
// replaces it with ToFacilityLevel's result or, after a failure, with LOG_LEVEL_NONE.
KoConfiguration::KoConfiguration()
    : facilityLevel_(static_cast<LogFacilityLevel>(-1)), logToFile_(false), logToConsole_(false),
      mtpPollingInterval_(kDefaultPollingInterval), mtpPollingTimeout_(kDefaultPollingTimeout),
      mtpRecvRetryCount_(kDefaultRecvRetryCount), mtpRecvWait_(kDefaultRecvWait),
      mtpSendRetryCount_(kDefaultSendRetryCount), mtpSendWait_(kDefaultSendWait),
      loadFailed_(false) {
    Load();
}

KoConfiguration::~KoConfiguration() = default;

void KoConfiguration::Load() {
    XpSingleLock writing(&lock_);
    try {
        // The deleter closes the registry on every way out of the block, including an exception
        // from one of the reads; it is not called for a null pointer.
        const std::unique_ptr<XpRegistry, void (*)(XpRegistry*)> registry(
            XpCreateRegistry("", kRegistryDomain, kXpRegistryRead, kPreferencesIdentifier),
            &XpDestroyRegistry);
        if (!registry) {
            loadFailed_ = true;
        } else {
            // The camera values come after the ignored categories, so a list holding
            // something other than text leaves them at their defaults.
            logIgnoredCategories_ = registry->FindStringArray("LogIgnoredCategories", {});
            facilityLevel_ =
                ToFacilityLevel(registry->FindInt32("LogFacilityLevel", LOG_LEVEL_NONE));
            logToFile_ = registry->FindBool("EnabledLogToFile", false);
            logToConsole_ = registry->FindBool("EnabledLogToConsole", false);
            vidPidInfoListURL_ =
                registry->FindString("SupportedDevicesInfoURL", kBuiltInVidPidInfoListURL);
            // Taken as read, without a range check.
            mtpRecvRetryCount_ =
                registry->FindInt32("MtpRecieveRetryCount", kDefaultRecvRetryCount);
            mtpRecvWait_ = registry->FindInt32("MtpRecieveWaitTime", kDefaultRecvWait);
            mtpSendRetryCount_ = registry->FindInt32("MtpSendRetryCount", kDefaultSendRetryCount);
            mtpSendWait_ = registry->FindInt32("MtpSendWaitTime", kDefaultSendWait);
            mtpPollingInterval_ =
                registry->FindInt32("MtpPollingIntervalTime", kDefaultPollingInterval);
            mtpPollingTimeout_ =
                registry->FindInt32("MtpPollingTimeoutTime", kDefaultPollingTimeout);
        }
    } catch (...) {
        // Swallowing the exception lets construction finish. Camera values assigned before it
        // stay: if reading "MtpSendRetryCount" throws, the receive values are those just read,
        // while sending keeps 5 and 500 and polling 100 and 10.
        loadFailed_ = true;
    }
    // Serves both kinds of failure, still under the write lock. Without it, a late exception would
    // leave log settings from the preferences in the members beside a set loadFailed_.
    if (loadFailed_) {
        logIgnoredCategories_.clear();
        facilityLevel_ = LOG_LEVEL_NONE;
        logToFile_ = false;
        logToConsole_ = false;
        vidPidInfoListURL_ = kBuiltInVidPidInfoListURL;
    }
}

bool KoConfiguration::IsEnabledLogToFile() const {
    ReadLock reading(lock_);
    return !loadFailed_ && logToFile_;
}

bool KoConfiguration::IsEnabledLogToConsole() const {
    ReadLock reading(lock_);
    return !loadFailed_ && logToConsole_;
}

KoConfiguration::LogFacilityLevel KoConfiguration::GetFacilityLevel() const {
    ReadLock reading(lock_);
    return loadFailed_ ? LOG_LEVEL_NONE : facilityLevel_;
}

std::vector<XpStringT<char>> KoConfiguration::GetLogIgnoredCategories() const {
    ReadLock reading(lock_);
    return loadFailed_ ? std::vector<XpStringT<char>>() : logIgnoredCategories_;
}

XpStringT<char> KoConfiguration::GetVidPidInfoListURL() const {
    ReadLock reading(lock_);
    // An address stored as empty text counts as not set, so the caller gets a non-empty address in
    // every case.
    if (loadFailed_ || vidPidInfoListURL_.IsEmpty()) {
        return kBuiltInVidPidInfoListURL;
    }
    return vidPidInfoListURL_;
}

// The camera values are only written by the constructor, so they are read without the lock.
int KoConfiguration::GetMtpPollingParam(uint32_t& interval, uint32_t& timeout) const {
    interval = mtpPollingInterval_;
    timeout = mtpPollingTimeout_;
    return 0;
}

int KoConfiguration::GetMtpSendRetryParam(uint32_t& count, uint32_t& wait) const {
    count = mtpSendRetryCount_;
    wait = mtpSendWait_;
    return 0;
}

int KoConfiguration::GetMtpRecvRetryParam(uint32_t& count, uint32_t& wait) const {
    count = mtpRecvRetryCount_;
    wait = mtpRecvWait_;
    return 0;
}

XpStringT<char> KoConfiguration::GetDeviceConnectionForVexaDownloaderMutexName() const {
    // Preferences play no part here, so processes with different settings still agree on the name.
    return XpPathUtil::Concatenate(kDeviceConnectionMutexFolder, kDeviceConnectionMutexName);
}

XpStringT<char> KoConfiguration::GetUniqueInstanceMutexName() const {
    // Joined to the local-domain Library folder, which this platform lacks: an empty folder
    // leaves the name alone.
    return XpPathUtil::Concatenate("", kUniqueInstanceMutexName);
}

XpStringT<char> KoConfiguration::GetSystemPath() const {
    ReadLock reading(lock_);
    // The returned string is built before the read lock is released, so SetSystemPath cannot
    // change the member in the middle of it.
    return systemPath_;
}

void KoConfiguration::SetSystemPath(const XpStringT<char>& path) {
    // The write lock waits for getters that are still reading and holds off new ones until the
    // path is replaced.
    XpSingleLock writing(&lock_);
    systemPath_ = path;
}
