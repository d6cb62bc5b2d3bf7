#pragma once

#include <new>
#include <utility>

#include "XpString.h"

// The one rule for what the process never destroys. A plain text is a constexpr character
// array, made into a string where it is used. An object that threads still running at
// process exit may reach (a table, a factory, a text handed out by reference) is a
// function-local static XpNeverDestroyed: made on first use under the guard of static
// locals, in storage of its own, and its destructor never runs.
template <class T>
class XpNeverDestroyed {
public:
    template <class... Args>
    explicit XpNeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    XpNeverDestroyed(const XpNeverDestroyed&) = delete;
    XpNeverDestroyed& operator=(const XpNeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

// A text handed out by reference, such as a command's name: one lasting string per text.
template <const char* Text>
const XpStringT<char>& XpLastingText() {
    static const XpNeverDestroyed<XpStringT<char>> text(Text);
    return text.Get();
}
