#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The class of a kernel object: its name and its superclass, so that an object can be asked
// whether it is of a class given by name (the user side matches services that way).
class OSMetaClass {
public:
    constexpr OSMetaClass(const char* className, const OSMetaClass* superClass)
        : className_(className), superClass_(superClass) {}

    const char* getClassName() const { return className_; }
    const OSMetaClass* getSuperClass() const { return superClass_; }
    // Whether this class is the named one or derives from it.
    bool conformsTo(std::string_view className) const;

private:
    const char* className_;
    const OSMetaClass* superClass_;
};

// Root of every kernel object. Objects are held by shared ownership: whoever uses one keeps
// a std::shared_ptr to it, so a release elsewhere never frees it under a user.
class OSObject : public std::enable_shared_from_this<OSObject> {
public:
    static const OSMetaClass gMetaClass;

    OSObject() = default;
    OSObject(const OSObject&) = delete;
    OSObject& operator=(const OSObject&) = delete;
    virtual ~OSObject() = default;

    virtual const OSMetaClass* getMetaClass() const { return &gMetaClass; }
    bool conformsTo(std::string_view className) const {
        return getMetaClass()->conformsTo(className);
    }
    // Whether the other object is of the same kind and holds the same value.
    virtual bool isEqualTo(const OSObject* other) const { return other == this; }
};

// An immutable text property.
class OSString final : public OSObject {
public:
    static const OSMetaClass gMetaClass;

    static std::shared_ptr<OSString> withCString(const char* text);
    explicit OSString(std::string text) : text_(std::move(text)) {}

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }
    bool isEqualTo(const OSObject* other) const override;
    bool isEqualTo(const char* text) const { return text != nullptr && text_ == text; }

    const char* getCStringNoCopy() const { return text_.c_str(); }
    std::size_t getLength() const { return text_.size(); }

private:
    std::string text_;
};

// An unsigned number property.
class OSNumber final : public OSObject {
public:
    static const OSMetaClass gMetaClass;

    static std::shared_ptr<OSNumber> withNumber(std::uint64_t value, unsigned numberOfBits);
    OSNumber(std::uint64_t value, unsigned numberOfBits);

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }
    bool isEqualTo(const OSObject* other) const override;

    std::uint64_t unsigned64BitValue() const { return value_; }
    unsigned numberOfBits() const { return bits_; }

private:
    std::uint64_t value_;
    unsigned bits_;
};
