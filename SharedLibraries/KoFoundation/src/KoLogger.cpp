#include "KoLogger.h"

#include "KoLogFile.h"
#include "KoSingleton.h"
#include "XpDateTime.h"
#include "XpFileOperation.h"
#include "XpPath.h"
#include "XpPathUtil.h"

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include <iostream>
#include <map>

const char* const LogDirName = "VexaDownloader";

namespace {

const char* const FACILITIES[] = {"@UNKNOWN@", "@  ERROR@", "@   WARN@", "@   INFO@", "@DEVELOP@"};

const char* MarkerOf(KoConfiguration::LogFacilityLevel level) {
    if (level < KoConfiguration::LOG_LEVEL_NONE || level > KoConfiguration::LOG_LEVEL_DEVELOP) {
        return FACILITIES[KoConfiguration::LOG_LEVEL_NONE];
    }
    return FACILITIES[level];
}

} // namespace

KoLogger::KoLogger() : level_(KoConfiguration::LOG_LEVEL_NONE), writerRunning_(false) {
    const KoConfiguration* settings = KoSingleton<KoConfiguration>::GetInstance();
    level_ = settings->GetFacilityLevel();
    ignoredCategories_ = settings->GetLogIgnoredCategories();
    if (level_ == KoConfiguration::LOG_LEVEL_NONE) {
        return;
    }
    if (settings->IsEnabledLogToConsole()) {
        outputs_.push_back(&std::clog);
    }
    if (settings->IsEnabledLogToFile()) {
        openLogFile();
    }
    // The writer's start reaches threadMain through this object's virtual table, which the
    // rest of construction (and later destruction) rewrites; wait until it got there.
    if (Start()) {
        XpSingleLock running(&writerRunning_);
    }
}

KoLogger::~KoLogger() {
    RequestStopAndWaitUntilDone();
    // Without a writer thread (it could not start) nobody else writes the queue out.
    KoLogger::uninitialize();
}

void KoLogger::openLogFile() {
    const XpStringT<char> folder =
        XpPath(XpPath(XpPath::kLogs), LogDirName, XpPath::kFolder).ToSystemString();
    if (!XpFileOperation::IsDirAvailable(folder)) {
        // Log lines tell what the user did: only the user may read them.
        XpFileOperation::MakeDirRecursively(folder, 0700);
    }
    const XpDateTime now = XpDateTime::GetNow();
    XpStringT<char> name;
    name.Format("%s-%04d.%02d.%02d-%02d.%02d.%02d.log",
                XpPath(XpPath::kApplicationBundle).GetFileName().GetBuffer(), now.GetYear(),
                now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());
    const XpStringT<char> path = XpPathUtil::Concatenate(folder, name);
    if (path.IsEmpty()) {
        return;
    }
    // A file that does not open stays in the outputs and swallows what is written to it.
    file_ = KoOpenLogFile(XpPathUtil::GetFileSystemRepresentation(path));
    outputs_.push_back(file_.get());
}

void KoLogger::Logging(KoConfiguration::LogFacilityLevel level, const XpStringT<char>& category,
                       const XpStringT<char>& text) {
    XpSingleLock locked(&loggingLock_);
    if (outputs_.empty() || level > level_ || isIgnored(category)) {
        return;
    }
    const XpDateTime now = XpDateTime::GetNow();
    XpSharedPtr<XpStringT<char>> line(new XpStringT<char>());
    // The zero flag is undefined for %p; a thread handle prints wider than four anyway.
    line->Format("[%02d:%02d:%02d]<%04x:%4p> %s %s : %s\n", now.GetHour(), now.GetMinute(),
                 now.GetSecond(), static_cast<unsigned int>(XpGetCurrentNativeProcessID()),
                 reinterpret_cast<void*>(XpGetCurrentNativeThreadID()), MarkerOf(level),
                 category.GetBuffer(), text.GetBuffer());
    XpSharedPtr<KoMessage::ArgMap> args(new KoMessage::ArgMap());
    (*args)[KEY_LOGMES] = line;
    PostMessage(XpSharedPtr<KoMessage>(new KoMessage(MESSAGE_ID_LOG, args)));
}

void KoLogger::PostMessage(const XpSharedPtr<KoMessage>& message) {
    PostAndSignal(message, messageAvailable_);
}

XpSharedPtr<KoMessage> KoLogger::PopMessage() {
    return PopAndSignal(messageAvailable_);
}

XpError KoLogger::threadMain() {
    writerRunning_.SetOk(true);
    // Only non-virtual calls on this object from here: its destruction rewrites the table.
    messageAvailable_.Run(
        stopEvent_, [this] { return KoLogger::PopMessage(); },
        [this](const XpSharedPtr<KoMessage>& message) {
            XpSingleLock locked(&loggingLock_);
            writeLine(message);
        });
    KoLogger::uninitialize();
    return 1;
}

void KoLogger::uninitialize() {
    XpSingleLock locked(&loggingLock_);
    for (XpSharedPtr<KoMessage> message = KoLogger::PopMessage(); message.get() != nullptr;
         message = KoLogger::PopMessage()) {
        writeLine(message);
    }
    if (file_) {
        file_->close();
        file_.reset();
    }
    outputs_.clear();
}

bool KoLogger::isIgnored(const XpStringT<char>& category) const {
    for (const XpStringT<char>& ignored : ignoredCategories_) {
        if (ignored == category) {
            return true;
        }
    }
    return false;
}

void KoLogger::writeLine(const XpSharedPtr<KoMessage>& message) {
    if (message.get() == nullptr) {
        return;
    }
    const boost::optional<XpSharedPtr<XpStringT<char>>> line =
        message->Arg<XpSharedPtr<XpStringT<char>>>(KEY_LOGMES);
    if (!line || line->get() == nullptr) {
        return;
    }
    for (std::ostream* output : outputs_) {
        output->write((*line)->GetBuffer(), (*line)->Length());
        output->flush();
    }
}
