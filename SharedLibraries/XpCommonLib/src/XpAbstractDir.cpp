/*
 * Gives directories a size and an entry count by walking their entries, plus the name and kind
 * test for enumeration. Both walks run on the object's own enumeration: StartEnum must succeed
 * first, EnumNext yields entries until an empty pointer, and FinishEnum closes it.
 */
#include "XpDir.h"

#include <cstring>

namespace {

constexpr std::int32_t kAllEntries = XpAbstractDir::enumDir | XpAbstractDir::enumFile;

} // namespace

XpAbstractDir::XpAbstractDir() : filter_(kAllEntries), patternLength_(0) {}

bool XpAbstractDir::IsFile() {
    return false;
}

bool XpAbstractDir::IsDir() {
    return true;
}

std::int64_t XpAbstractDir::GetSize() {
    if (StartEnum(kAllEntries, "") != kXpErrSuccess) {
        return -1;
    }
    std::int64_t total = 0;
    for (XpSharedPtr<XpAbstractFSObj> entry = EnumNext(); entry.get() != nullptr;
         entry = EnumNext()) {
        const std::int64_t size = entry->GetSize();
        // A negative size, such as the -1 returned above, adds nothing: 10, -1 and 5 total 15.
        total += size > 0 ? size : 0;
    }
    FinishEnum();
    return total;
}

std::uint64_t XpAbstractDir::GetCountOfObjects(bool recursive) {
    if (StartEnum(kAllEntries, "") != kXpErrSuccess) {
        return 0;
    }
    std::uint64_t count = 0;
    for (XpSharedPtr<XpAbstractFSObj> entry = EnumNext(); entry.get() != nullptr;
         entry = EnumNext()) {
        ++count;
        if (recursive && entry->IsDir()) {
            // The cast relies on IsDir being true only for XpAbstractDir objects. A subdirectory
            // holding two files adds 3, itself included.
            count += static_cast<XpAbstractDir&>(*entry).GetCountOfObjects(true);
        }
    }
    FinishEnum();
    return count;
}

bool XpAbstractDir::isMatchEnumCondition(bool isDir, const XpStringT<char>& name) {
    if ((filter_ & (isDir ? enumDir : enumFile)) == 0) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(patternLength_);
    const std::size_t nameLength = static_cast<std::size_t>(name.Length());
    // With several name flags set, the first tested here decides alone.
    if ((filter_ & enumNameEquals) != 0) {
        return name == pattern_;
    }
    if ((filter_ & enumNameBeginsWith) != 0) {
        return nameLength >= length &&
               std::memcmp(name.GetBuffer(), pattern_.GetBuffer(), length) == 0;
    }
    if ((filter_ & enumNameEndsWith) != 0) {
        // The length check comes first because the unsigned subtraction would otherwise point
        // before the name.
        return nameLength >= length && std::memcmp(name.GetBuffer() + nameLength - length,
                                                   pattern_.GetBuffer(), length) == 0;
    }
    return true;
}
