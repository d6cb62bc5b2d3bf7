#pragma once

#include <initializer_list>

#include "XpError.h"

// errno read as this library's result codes: one table per result family (files and
// threads), each in a _Linux file of its own. An operation names the errors that it tells
// apart; any other error gives the operation's own fallback code.
XpError XpFileErrorFromErrno(int error, std::initializer_list<int> toldApart, XpError otherwise);
XpError XpThreadErrorFromErrno(int error, std::initializer_list<int> toldApart, XpError otherwise);

// Whether the operation tells the error apart.
inline bool XpErrnoToldApart(int error, std::initializer_list<int> toldApart) {
    for (const int known : toldApart) {
        if (known == error) {
            return true;
        }
    }
    return false;
}
