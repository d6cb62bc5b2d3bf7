/*
 * Builds the argument maps that events carry, logs arguments stored under the wrong type, and
 * turns a received task response into a task answer.
 */
#include "KoCoreControllerEvent.h"

#include <boost/core/demangle.hpp>

#include "KoCoreLog.h"

namespace KoCoreControllerEvent {

ArgumentMapPtr makeAnArg(int key, const boost::any& value) {
    ArgumentMapPtr arguments(new ArgumentMap());
    (*arguments)[key] = value;
    return arguments;
}

ArgumentMapPtr makeNoArg() {
    return ArgumentMapPtr(new ArgumentMap());
}

void LogWrongArgumentType(const KoMessage& event, int key, const std::type_info& expected) {
    const ArgumentMapPtr& arguments = event.GetArgs();
    if (arguments.get() == nullptr) {
        return;
    }
    // Read calls this for a missing argument too, so an absent key stays silent; a value stored
    // under key 2 as unsigned int instead of int is logged.
    const ArgumentMap::const_iterator found = arguments->find(key);
    if (found == arguments->end()) {
        return;
    }
    KoCoreLog::Core(KoCoreLog::kError, "Event argument %d holds %s instead of %s", key,
                    boost::core::demangle(found->second.type().name()).c_str(),
                    boost::core::demangle(expected.name()).c_str());
}

TaskAnswer ReadTaskAnswer(const RestLikeResponseCommand* answer, const char* commandName) {
    if (answer == nullptr) {
        KoCoreLog::Core(KoCoreLog::kError, "%s not created ", commandName);
        return TaskAnswer{TaskAnswer::Kind::NotReceived, 0};
    }
    const RestLikeStatusCodeType status = answer->GetStatusCodeType();
    if (status != REST_LIKE_STATUS_CODE_TYPE_SUCCESS) {
        KoCoreLog::Core(KoCoreLog::kError, "IDCP Device reciever can regard %d",
                        static_cast<int>(status));
        // The 0 only fills the field, as in the NotReceived answer; readers must test kind before
        // using resultCode.
        return TaskAnswer{TaskAnswer::Kind::Refused, 0};
    }
    return TaskAnswer{TaskAnswer::Kind::Answered, answer->GetResultCode()};
}

} // namespace KoCoreControllerEvent
