/*
 * Implements class lookup by name and two value objects, a string and a number. Static metaclasses
 * link to their parent's, and conformsTo climbs those links until a name matches or the root is
 * passed.
 */
#include "OSObject.h"

const OSMetaClass OSObject::gMetaClass("OSObject", nullptr);
const OSMetaClass OSString::gMetaClass("OSString", &OSObject::gMetaClass);
const OSMetaClass OSNumber::gMetaClass("OSNumber", &OSObject::gMetaClass);

bool OSMetaClass::conformsTo(std::string_view className) const {
    for (const OSMetaClass* meta = this; meta != nullptr; meta = meta->superClass_) {
        if (className == meta->className_)
            return true;
    }
    return false;
}

std::shared_ptr<OSString> OSString::withCString(const char* text) {
    if (text == nullptr)
        return nullptr;
    return std::make_shared<OSString>(text);
}

bool OSString::isEqualTo(const OSObject* other) const {
    const auto* string = dynamic_cast<const OSString*>(other);
    return string != nullptr && string->text_ == text_;
}

std::shared_ptr<OSNumber> OSNumber::withNumber(std::uint64_t value, unsigned numberOfBits) {
    return std::make_shared<OSNumber>(value, numberOfBits);
}

// Keeps the low bits: 0x1FF at 8 bits becomes 0xFF. Widths from 64 up skip the mask, because
// shifting a 64-bit one by 64 is undefined.
OSNumber::OSNumber(std::uint64_t value, unsigned numberOfBits)
    : value_(numberOfBits >= 64 ? value : value & ((std::uint64_t{1} << numberOfBits) - 1)),
      bits_(numberOfBits) {}

bool OSNumber::isEqualTo(const OSObject* other) const {
    // A null or differently typed object casts to null and compares unequal. Width is ignored.
    const auto* number = dynamic_cast<const OSNumber*>(other);
    return number != nullptr && number->value_ == value_;
}
