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

KoLogger::KoLogger() : m_level(KoConfiguration::LOG_LEVEL_NONE), m_writerRunning(false) {
    const KoConfiguration* settings = KoSingleton<KoConfiguration>::GetInstance();
    m_level = settings->GetFacilityLevel();
    m_ignoredCategories = settings->GetLogIgnoredCategories();
    if (m_level == KoConfiguration::LOG_LEVEL_NONE) {
        return;
    }
    if (settings->IsEnabledLogToConsole()) {
        m_outputs.push_back(&std::clog);
    }
    if (settings->IsEnabledLogToFile()) {
        openLogFile();
    }
    // The writer's start reaches threadMain through this object's virtual table, which the
    // rest of construction (and later destruction) rewrites; wait until it got there.
    if (Start()) {
        XpSingleLock running(&m_writerRunning);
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
    m_file = KoOpenLogFile(XpPathUtil::GetFileSystemRepresentation(path));
    m_outputs.push_back(m_file.get());
}

void KoLogger::Logging(KoConfiguration::LogFacilityLevel level, const XpStringT<char>& category,
                       const XpStringT<char>& text) {
    XpSingleLock locked(&m_loggingLock);
    if (m_outputs.empty() || level > m_level || isIgnored(category)) {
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
    PostAndSignal(message, m_messageAvailable);
}

XpSharedPtr<KoMessage> KoLogger::PopMessage() {
    return PopAndSignal(m_messageAvailable);
}

XpError KoLogger::threadMain() {
    m_writerRunning.SetOk(true);
    // Only non-virtual calls on this object from here: its destruction rewrites the table.
    m_messageAvailable.Run(
        stopEvent_, [this] { return KoLogger::PopMessage(); },
        [this](const XpSharedPtr<KoMessage>& message) {
            XpSingleLock locked(&m_loggingLock);
            writeLine(message);
        });
    KoLogger::uninitialize();
    return 1;
}

void KoLogger::uninitialize() {
    XpSingleLock locked(&m_loggingLock);
    for (XpSharedPtr<KoMessage> message = KoLogger::PopMessage(); message.get() != nullptr;
         message = KoLogger::PopMessage()) {
        writeLine(message);
    }
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_outputs.clear();
}

bool KoLogger::isIgnored(const XpStringT<char>& category) const {
    for (const XpStringT<char>& ignored : m_ignoredCategories) {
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
    for (std::ostream* output : m_outputs) {
        output->write((*line)->GetBuffer(), (*line)->Length());
        output->flush();
    }
}
