#pragma once

#include "XpString.h"

// The caller's source of user-visible texts, looked up by key.
class IXpStringsManagersWrapper {
public:
    virtual ~IXpStringsManagersWrapper() = default;

    virtual XpStringT<char> GetString(const char* key) const = 0;
};
