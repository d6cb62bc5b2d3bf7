#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/noncopyable.hpp>

#include "XpError.h"
#include "XpString.h"

namespace Preferences {
class AppPreferences;
}

// Access flags of a registry handle; both may be given.
constexpr int kXpRegistryRead = 1;
constexpr int kXpRegistryWrite = 2;

// A handle on the preferences of one application identifier: a key prefix joined before
// every value name, typed reads that fall back to the caller's default, and typed writes.
// A value of another kind than the one asked for reads as missing. A handle belongs to one
// thread at a time.
class XpRegistry : private boost::noncopyable {
public:
    XpRegistry();
    virtual ~XpRegistry();

    // 0x8000, storing nothing, for a domain other than 0 and 1, an access without the read
    // and write flags, or an identifier the store refuses; an empty identifier is the
    // running application. Called on closed handles only.
    XpError Create(const XpStringT<char>& key, int domain, int access,
                   const XpStringT<char>& identifier);
    // 0x8000 when not open.
    XpError Close();
    bool IsValid() const;

    const XpStringT<char>& GetKey() const;
    const XpStringT<char>& GetIdentifier() const;
    // Kept and inherited by sub-registries; it selects nothing here.
    int GetDomain() const;
    int GetAccess() const;

    // Whether any value is stored under the full name, whatever the access.
    bool IsExists(const XpStringT<char>& name) const;
    bool FindBool(const XpStringT<char>& name, bool defaultValue) const;
    std::int32_t FindInt32(const XpStringT<char>& name, std::int32_t defaultValue) const;
    XpStringT<char> FindString(const XpStringT<char>& name,
                               const XpStringT<char>& defaultValue) const;
    // A stored empty array gives an empty list. An array holding anything but texts throws
    // Preferences::ValueKindError.
    std::vector<XpStringT<char>>
    FindStringArray(const XpStringT<char>& name,
                    const std::vector<XpStringT<char>>& defaultValue) const;

    // 0 once stored; 0x8000, storing nothing, when not open, without the write flag, or
    // when the store could not be written.
    XpError AddBool(const XpStringT<char>& name, bool value);
    XpError AddInt32(const XpStringT<char>& name, std::int32_t value);
    XpError AddString(const XpStringT<char>& name, const XpStringT<char>& value);
    XpError AddStringArray(const XpStringT<char>& name, const std::vector<XpStringT<char>>& value);

private:
    // The store when the handle is open and may be read, else null.
    const Preferences::AppPreferences* readable() const;
    Preferences::AppPreferences* writable();
    std::string fullName(const XpStringT<char>& name) const;

    std::unique_ptr<Preferences::AppPreferences> application_; // null while closed
    XpStringT<char> key_;
    int domain_;
    int access_;
    XpStringT<char> identifier_;
};

// A new handle opened by Create, or null when Create fails.
XpRegistry* XpCreateRegistry(const XpStringT<char>& key, int domain, int access,
                             const XpStringT<char>& identifier);
// A handle on parent's key, "/" and the sub-key, with the parent's domain and identifier
// and the given access (the parent's when it has neither flag); null when the parent is
// null or not open, or Create fails.
XpRegistry* XpCreateSubRegistry(XpRegistry* parent, const XpStringT<char>& subKey, int access);
// Closes and deletes the handle; null is ignored.
void XpDestroyRegistry(XpRegistry* registry);
