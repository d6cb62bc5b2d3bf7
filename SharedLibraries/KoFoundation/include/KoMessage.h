#pragma once

#include <cstdint>
#include <map>
#include <type_traits>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "XpSharedPtr.h"

// What one thread hands to another: an identifier and a map of arguments that several
// messages may share. Always held through XpSharedPtr<KoMessage>.
class KoMessage {
public:
    typedef std::map<int, boost::any> ArgMap;

    KoMessage(int32_t messageId, const XpSharedPtr<ArgMap>& args);
    virtual ~KoMessage();

    int32_t GetMessageId() const;
    const XpSharedPtr<ArgMap>& GetArgs() const;

    // The value under the key when it is stored as exactly T; nothing otherwise, so a
    // poster's type slip shows up as a missing argument instead of an exception.
    template <class T>
    boost::optional<T> Arg(int key) const {
        if (args_.get() != nullptr) {
            const ArgMap::const_iterator found = args_->find(key);
            if (found != args_->end()) {
                if (const T* stored = boost::any_cast<T>(&found->second)) {
                    return *stored;
                }
            }
        }
        return absent<T>();
    }

private:
    // boost::optional keeps a scalar in place; an empty one whose storage is left
    // undefined makes compilers warn wherever the result is copied.
    template <class T>
    static boost::optional<T> absent() {
        if constexpr (std::is_scalar<T>::value) {
            return boost::optional<T>(false, T());
        } else {
            return boost::none;
        }
    }

    int32_t messageId_;
    XpSharedPtr<ArgMap> args_;
};
