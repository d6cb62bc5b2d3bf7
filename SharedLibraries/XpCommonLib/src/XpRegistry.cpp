/*
 * Reads and writes typed preference values below one key, on top of an AppPreferences store.
 * Create() checks its arguments and opens the store; before that, and after Close(), the Find
 * methods hand back the caller's default and the Add methods return kXpErrGeneric. Finds get the
 * store from readable() and adds from writable(), which test the access bits, and fullName() puts
 * the key in front of the name. The free functions at the end make registries on the heap; the
 * caller owns them and gives them back through XpDestroyRegistry().
 */
#include "XpRegistry.h"

#include "AppPreferences.h"
#include "XpError.h"
#include "XpPathUtil.h"

namespace {

std::vector<XpStringT<char>> toXpStrings(const std::vector<std::string>& texts) {
    std::vector<XpStringT<char>> strings;
    strings.reserve(texts.size());
    for (const std::string& text : texts) {
        strings.emplace_back(text);
    }
    return strings;
}

XpError storeResult(bool stored) {
    return stored ? kXpErrSuccess : kXpErrGeneric;
}

} // namespace

XpRegistry::XpRegistry() : domain_(0), access_(kXpRegistryRead) {}

XpRegistry::~XpRegistry() {
    Close();
}

// A failed call leaves the object as it was: the members change only after the new store has
// proved valid. A successful call on an open registry replaces its store, key and access.
XpError XpRegistry::Create(const XpStringT<char>& key, int domain, int access,
                           const XpStringT<char>& identifier) {
    // The cast turns a negative domain into a huge unsigned number, so one comparison admits just
    // 0 and 1. Access needs at least one of the two bits; other bits are stored without being
    // tested.
    if (static_cast<unsigned int>(domain) > 1 ||
        (access & (kXpRegistryRead | kXpRegistryWrite)) == 0) {
        return kXpErrGeneric;
    }
    auto application = std::make_unique<Preferences::AppPreferences>(identifier.GetBuffer());
    if (!application->IsValid()) {
        return kXpErrGeneric;
    }
    application_ = std::move(application);
    key_ = key;
    domain_ = domain;
    access_ = access;
    identifier_ = identifier;
    return kXpErrSuccess;
}

// Puts the members back to the constructor's state. A second call finds no store and returns
// kXpErrGeneric, which the destructor ignores.
XpError XpRegistry::Close() {
    if (!application_) {
        return kXpErrGeneric;
    }
    // Writes reach the store at once, so nothing is left to synchronise.
    application_.reset();
    key_ = "";
    domain_ = 0;
    access_ = kXpRegistryRead;
    identifier_ = "";
    return kXpErrSuccess;
}

bool XpRegistry::IsValid() const {
    return application_ != nullptr;
}

const XpStringT<char>& XpRegistry::GetKey() const {
    return key_;
}

const XpStringT<char>& XpRegistry::GetIdentifier() const {
    return identifier_;
}

int XpRegistry::GetDomain() const {
    return domain_;
}

int XpRegistry::GetAccess() const {
    return access_;
}

// Asks application_ directly instead of readable(), so a registry opened for writing only can
// still answer.
bool XpRegistry::IsExists(const XpStringT<char>& name) const {
    return application_ && application_->Contains(fullName(name));
}

// The default stands in for three cases: no open store, no read access, and no boolean returned
// for the name.
bool XpRegistry::FindBool(const XpStringT<char>& name, bool defaultValue) const {
    const Preferences::AppPreferences* store = readable();
    return store != nullptr ? store->GetBoolean(fullName(name)).value_or(defaultValue)
                            : defaultValue;
}

std::int32_t XpRegistry::FindInt32(const XpStringT<char>& name, std::int32_t defaultValue) const {
    const Preferences::AppPreferences* store = readable();
    return store != nullptr ? store->GetInteger(fullName(name)).value_or(defaultValue)
                            : defaultValue;
}

XpStringT<char> XpRegistry::FindString(const XpStringT<char>& name,
                                       const XpStringT<char>& defaultValue) const {
    const Preferences::AppPreferences* store = readable();
    if (store == nullptr) {
        return defaultValue;
    }
    const std::optional<std::string> text = store->GetString(fullName(name));
    return text ? XpStringT<char>(*text) : defaultValue;
}

std::vector<XpStringT<char>>
XpRegistry::FindStringArray(const XpStringT<char>& name,
                            const std::vector<XpStringT<char>>& defaultValue) const {
    const Preferences::AppPreferences* store = readable();
    if (store == nullptr) {
        return defaultValue;
    }
    const std::optional<std::vector<std::string>> texts = store->GetStringArray(fullName(name));
    return texts ? toXpStrings(*texts) : defaultValue;
}

// The && stops before fullName() and the store are reached when writable() gives null; both kinds
// of failure come out as kXpErrGeneric.
XpError XpRegistry::AddBool(const XpStringT<char>& name, bool value) {
    Preferences::AppPreferences* store = writable();
    return storeResult(store != nullptr && store->SetBoolean(fullName(name), value));
}

XpError XpRegistry::AddInt32(const XpStringT<char>& name, std::int32_t value) {
    Preferences::AppPreferences* store = writable();
    return storeResult(store != nullptr && store->SetInteger(fullName(name), value));
}

XpError XpRegistry::AddString(const XpStringT<char>& name, const XpStringT<char>& value) {
    Preferences::AppPreferences* store = writable();
    return storeResult(store != nullptr && store->SetString(fullName(name), value.GetBuffer()));
}

XpError XpRegistry::AddStringArray(const XpStringT<char>& name,
                                   const std::vector<XpStringT<char>>& value) {
    Preferences::AppPreferences* store = writable();
    if (store == nullptr) {
        return kXpErrGeneric;
    }
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const XpStringT<char>& text : value) {
        // The explicit length keeps characters that follow an embedded zero.
        texts.emplace_back(text.GetBuffer(), static_cast<std::size_t>(text.Length()));
    }
    return storeResult(store->SetStringArray(fullName(name), texts));
}

// Null means either closed or opened without the read bit; callers need not tell the two apart.
const Preferences::AppPreferences* XpRegistry::readable() const {
    return (access_ & kXpRegistryRead) != 0 ? application_.get() : nullptr;
}

Preferences::AppPreferences* XpRegistry::writable() {
    return (access_ & kXpRegistryWrite) != 0 ? application_.get() : nullptr;
}

// The characters are copied into the returned std::string, so the result does not depend on the
// joined path object staying alive.
std::string XpRegistry::fullName(const XpStringT<char>& name) const {
    return XpPathUtil::Concatenate(key_, name).GetBuffer();
}

XpRegistry* XpCreateRegistry(const XpStringT<char>& key, int domain, int access,
                             const XpStringT<char>& identifier) {
    auto registry = std::make_unique<XpRegistry>();
    if (registry->Create(key, domain, access, identifier) != kXpErrSuccess) {
        return nullptr;
    }
    // Ownership passes to the caller here; on the failure path above, the unique_ptr deletes the
    // registry.
    return registry.release();
}

// The child opens a store of its own under the parent's identifier, so it stays usable after the
// parent is closed. With parent key "a" and subKey "b", its key is "a/b".
XpRegistry* XpCreateSubRegistry(XpRegistry* parent, const XpStringT<char>& subKey, int access) {
    if (parent == nullptr || !parent->IsValid()) {
        return nullptr;
    }
    // An access value with neither bit set means "same as the parent": 0 under a read-only parent
    // gives read-only. Otherwise the requested value is used as given.
    const int inherited =
        (access & (kXpRegistryRead | kXpRegistryWrite)) != 0 ? access : parent->GetAccess();
    return XpCreateRegistry(parent->GetKey() + "/" + subKey, parent->GetDomain(), inherited,
                            parent->GetIdentifier());
}

// Accepts null, so the result of a failed XpCreateRegistry() can be passed straight in.
void XpDestroyRegistry(XpRegistry* registry) {
    if (registry != nullptr) {
        registry->Close();
        delete registry;
    }
}
