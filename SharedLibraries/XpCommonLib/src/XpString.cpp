/*
 * Implements the copy-on-write string XpStringT over _XpStringBuffer, a reference-counted,
 * zero-terminated block of characters. Copying or assigning a string shares the buffer; a change
 * is made in place only when the reference count is 1 and otherwise goes to a new buffer. text_
 * mirrors the buffer's address, so refresh() has to follow every step that may move or swap the
 * buffer. Character work is left to _XpStringFunctions<T>, and conversion between narrow and wide
 * text to XpUtf8.
 */
#include "XpString.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "XpNeverDestroyed.h"
#include "XpStringFunctions.h"
#include "XpThread.h"
#include "XpUtf8.h"

namespace {

// The C library's text functions do not accept null, so pointers from callers pass through here
// first.
template <class T>
const T* orEmpty(const T* text) {
    return text != nullptr ? text : _XpStringFunctions<T>::NULL_STRING;
}

// Each thread's empty string, shared by the strings it default-constructs. Threads may
// still construct strings while the process exits.
template <class T>
struct NullStrings {
    // Guards the lookup and the insertion in nullStringMap, which threads share although each uses
    // its own entry.
    XpCriticalSection lockObject;
    std::map<XpNativeThreadID, XpStringT<T>> nullStringMap;
};

template <class T>
NullStrings<T>& nullStrings() {
    static XpNeverDestroyed<NullStrings<T>> strings;
    return strings.Get();
}

// Both sizes count characters, not bytes.
constexpr std::size_t kStackFormatSize = 256;
constexpr std::size_t kHeapFormatStep = 512;

} // namespace

// Turns a failed Assign() into an exception, since a constructor has no result. Clone() and
// XpStringT::copy() catch it and report failure by value.
template <class T>
_XpStringBuffer<T>::_XpStringBuffer(const T* text, std::size_t length) {
    if (!Assign(text, length)) {
        throw std::bad_alloc();
    }
}

template <class T>
_XpStringBuffer<T>::~_XpStringBuffer() {
    std::free(data_);
}

// Tells whether text points into the block, from data_ up to but not including data_ + capacity_.
// std::less_equal orders even unrelated pointers, for which the built-in comparison gives no
// dependable result.
template <class T>
bool _XpStringBuffer<T>::holds(const T* text) const {
    const std::less_equal<const T*> notAfter;
    return data_ != nullptr && notAfter(data_, text) && !notAfter(data_ + capacity_, text);
}

// Makes room for length characters and the terminator. On failure the old block and capacity_ stay
// as they were, so the text survives.
template <class T>
bool _XpStringBuffer<T>::allocBuffer(std::size_t length) {
    if (length > kMaxLength) {
        return false;
    }
    // Rounds to the next multiple of 64 above length, so the terminator has a place: 0 and 63 give
    // 64, while 64 gives 128.
    const auto wanted = static_cast<std::int32_t>(length / 64 * 64 + 64);
    // Keeps a block that is big enough unless it is far too big. With capacity 256, wanting 128
    // keeps the block and wanting 64 shrinks it; a capacity of 128 or less is not shrunk.
    if (data_ != nullptr && capacity_ >= wanted && (capacity_ < 129 || wanted >= capacity_ / 2)) {
        return true;
    }
    void* moved = std::realloc(data_, static_cast<std::size_t>(wanted) * sizeof(T));
    if (moved == nullptr) {
        return false;
    }
    data_ = static_cast<T*>(moved);
    capacity_ = wanted;
    return true;
}

// Replaces the text. If it returns false, the old text is still in place.
template <class T>
bool _XpStringBuffer<T>::Assign(const T* text, std::size_t length) {
    if (holds(text)) {
        // Resizing may move the text or cut it off; work from a copy.
        std::unique_ptr<T[]> copy(new (std::nothrow) T[length]);
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy.get(), text, length * sizeof(T));
        // The copy lies outside the block, so this call takes the plain path and recurses no
        // further.
        return Assign(copy.get(), length);
    }
    if (!allocBuffer(length)) {
        return false;
    }
    std::memcpy(data_, text, length * sizeof(T));
    data_[length] = 0;
    length_ = static_cast<std::int32_t>(length);
    return true;
}

template <class T>
bool _XpStringBuffer<T>::Append(const T* text, std::size_t length) {
    // Tested before the sum, so that a huge length cannot wrap total round to a small number.
    if (length > kMaxLength) {
        return false;
    }
    const std::size_t total = static_cast<std::size_t>(length_) + length;
    // The added text may lie inside the buffer, which may move when it grows.
    const bool inside = holds(text);
    // Taken before allocBuffer(), because afterwards text may point into a freed block; the offset
    // finds the same characters in the new one.
    const std::ptrdiff_t offset = inside ? text - data_ : 0;
    if (!allocBuffer(total)) {
        return false;
    }
    // memmove, because source and target may overlap when the added text comes from this buffer.
    std::memmove(data_ + length_, inside ? data_ + offset : text, length * sizeof(T));
    data_[total] = 0;
    length_ = static_cast<std::int32_t>(total);
    return true;
}

// Returns a separate buffer with the same text, or null when memory runs out. The caller owns its
// one reference and drops it with Release().
template <class T>
_XpStringBuffer<T>* _XpStringBuffer<T>::Clone() const {
    try {
        return new _XpStringBuffer(data_, static_cast<std::size_t>(length_));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class T>
void _XpStringBuffer<T>::AddRef() {
    refCount_.fetch_add(1);
}

template <class T>
void _XpStringBuffer<T>::Release() {
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference, and only
    // one thread can see it.
    if (refCount_.fetch_sub(1) == 1) {
        delete this;
    }
}

// Shares the calling thread's empty buffer instead of allocating one. The map entry keeps a
// reference of its own, so the count here is at least 2 and a later change goes to a new buffer,
// leaving the shared empty text untouched.
template <class T>
XpStringT<T>::XpStringT() {
    NullStrings<T>& strings = nullStrings<T>();
    _XpStringBuffer<T>* empty;
    {
        XpSingleLock lock(&strings.lockObject);
        auto entry = strings.nullStringMap.find(XpGetCurrentNativeThreadID());
        if (entry == strings.nullStringMap.end()) {
            // Built from a text, not by default construction, which would come back into this
            // constructor while the lock is held.
            entry = strings.nullStringMap
                        .emplace(XpGetCurrentNativeThreadID(),
                                 XpStringT(_XpStringFunctions<T>::NULL_STRING))
                        .first;
        }
        empty = entry->second.buffer_;
    }
    // Entries are never removed nor changed, so the buffer outlives the lock.
    empty->AddRef();
    buffer_ = empty;
    refresh();
}

template <class T>
XpStringT<T>::XpStringT(const T* text)
    : XpStringT(orEmpty(text), _XpStringFunctions<T>::Length(orEmpty(text))) {}

// Takes exactly length characters, embedded zeros included. Throws std::bad_alloc when the buffer
// cannot be made.
template <class T>
XpStringT<T>::XpStringT(const T* text, std::size_t length)
    : text_(nullptr), buffer_(new _XpStringBuffer<T>(text, length)) {
    refresh();
}

template <class T>
XpStringT<T>::XpStringT(const XpStringT& other) : text_(other.text_), buffer_(other.buffer_) {
    buffer_->AddRef();
}

template <class T>
XpStringT<T>::~XpStringT() {
    release();
}

template <class T>
void XpStringT<T>::release() {
    if (buffer_ != nullptr) {
        buffer_->Release();
    }
    buffer_ = nullptr;
    text_ = nullptr;
}

// The temporary's buffer is shared and the temporary then lets go, which leaves this string as its
// only owner.
template <class T>
XpStringT<T>& XpStringT<T>::operator=(const std::string& text) {
    return Assign(XpStringT(text));
}

template <class T>
XpStringT<T>& XpStringT<T>::Assign(const XpStringT& other) {
    // Assigning a string to itself must stop here: release() would clear the very pointer that is
    // read next.
    if (buffer_ != other.buffer_) {
        other.buffer_->AddRef();
        release();
        buffer_ = other.buffer_;
        refresh();
    }
    return *this;
}

// When memory runs out, copy() leaves the old text as it was, and the returned reference does not
// show it.
template <class T>
XpStringT<T>& XpStringT<T>::Assign(const T* text) {
    text = orEmpty(text);
    copy(text, _XpStringFunctions<T>::Length(text));
    return *this;
}

template <class T>
XpStringT<T>& XpStringT<T>::Append(const T* text) {
    text = orEmpty(text);
    concatenate(text, _XpStringFunctions<T>::Length(text));
    return *this;
}

// Has to succeed before anything writes through text_, or the change would show in the other
// strings that share the buffer. On false, the string still shares its old buffer.
template <class T>
bool XpStringT<T>::clone() {
    if (buffer_->RefCount() == 1) {
        return true;
    }
    _XpStringBuffer<T>* own = buffer_->Clone();
    if (own == nullptr) {
        return false;
    }
    buffer_->Release();
    buffer_ = own;
    refresh();
    return true;
}

template <class T>
bool XpStringT<T>::copy(const T* text, std::size_t length) {
    if (buffer_->RefCount() == 1) {
        const bool copied = buffer_->Assign(text, length);
        // Needed because Assign() may have moved the block, which would leave text_ pointing at
        // the old one.
        refresh();
        return copied;
    }
    // The shared buffer is let go only after the text, which may lie inside it, is read.
    _XpStringBuffer<T>* own;
    try {
        own = new _XpStringBuffer<T>(text, length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    buffer_->Release();
    buffer_ = own;
    refresh();
    return true;
}

template <class T>
bool XpStringT<T>::concatenate(const T* text, std::size_t length) {
    if (buffer_->RefCount() == 1) {
        const bool appended = buffer_->Append(text, length);
        refresh();
        return appended;
    }
    // The shared buffer is let go only after the text, which may lie inside it, is read.
    _XpStringBuffer<T>* own = buffer_->Clone();
    if (own == nullptr) {
        return false;
    }
    if (!own->Append(text, length)) {
        own->Release();
        return false;
    }
    buffer_->Release();
    buffer_ = own;
    refresh();
    return true;
}

template <class T>
int XpStringT<T>::Compare(const T* text) const {
    return _XpStringFunctions<T>::Compare(text_, orEmpty(text));
}

template <class T>
int XpStringT<T>::CompareNoCase(const T* text) const {
    return _XpStringFunctions<T>::CompareNoCase(text_, orEmpty(text));
}

// Returns an index counted from the beginning of the string, not from start: 'a' in "banana" from
// 2 gives 3. Zero is refused because the search would match the terminator.
template <class T>
std::int32_t XpStringT<T>::Find(T character, std::int32_t start) const {
    if (start < 0 || start > Length() || character == 0) {
        return -1;
    }
    const T* found = _XpStringFunctions<T>::FindCharacter(text_ + start, character);
    return found != nullptr ? static_cast<std::int32_t>(found - text_) : -1;
}

// An empty or null text matches at start itself, so searching "banana" for "" from 2 gives 2.
// Start may equal Length(), where only an empty text is found.
template <class T>
std::int32_t XpStringT<T>::Find(const T* text, std::int32_t start) const {
    if (start < 0 || start > Length()) {
        return -1;
    }
    const T* found = _XpStringFunctions<T>::FindText(text_ + start, orEmpty(text));
    return found != nullptr ? static_cast<std::int32_t>(found - text_) : -1;
}

template <class T>
std::int32_t XpStringT<T>::ReverseFind(T character) const {
    if (character == 0) {
        return -1;
    }
    const T* found = _XpStringFunctions<T>::FindLastCharacter(text_, character);
    return found != nullptr ? static_cast<std::int32_t>(found - text_) : -1;
}

// A count that covers the whole string returns a copy sharing the buffer; a negative count gives
// an empty string.
template <class T>
XpStringT<T> XpStringT<T>::Left(std::int32_t count) const {
    if (count >= Length()) {
        return *this;
    }
    return XpStringT(text_, static_cast<std::size_t>(count < 0 ? 0 : count));
}

template <class T>
XpStringT<T> XpStringT<T>::Right(std::int32_t count) const {
    if (count >= Length()) {
        return *this;
    }
    const std::int32_t kept = count < 0 ? 0 : count;
    return XpStringT(text_ + Length() - kept, static_cast<std::size_t>(kept));
}

// Drops the front with Right() and then cuts with Left(): "registry" from 2 for 3 becomes
// "gistry", then "gis". As start + count is not computed, a very large count cannot overflow.
template <class T>
XpStringT<T> XpStringT<T>::Mid(std::int32_t start, std::int32_t count) const {
    start = start < 0 ? 0 : start;
    count = count < 0 ? 0 : count;
    if (start >= Length()) {
        return XpStringT(_XpStringFunctions<T>::NULL_STRING);
    }
    return Right(Length() - start).Left(count);
}

// Builds the result in a separate block and stores it at the end, so oldText and newText may point
// into this string. Returns the number of replacements; 0 also covers an empty oldText and lack of
// memory, with the text unchanged.
template <class T>
std::int32_t XpStringT<T>::Replace(const T* oldText, const T* newText) {
    oldText = orEmpty(oldText);
    newText = orEmpty(newText);
    const std::size_t oldLength = _XpStringFunctions<T>::Length(oldText);
    const std::size_t newLength = _XpStringFunctions<T>::Length(newText);
    if (oldLength == 0) {
        return 0;
    }
    // Room for the longest result: every character part of a match that grows. Counted in
    // 64 bits; a result that no buffer can hold counts as no memory.
    const auto length = static_cast<std::uint64_t>(Length());
    // Multiplies before dividing, since the quotient is rounded down. Turning "ab" into "xyz" in
    // "ababa" needs 5 * 3 / 2 = 7 characters, while 5 / 2 * 3 would give only 6.
    const std::uint64_t room = newLength > oldLength ? length * newLength / oldLength : length;
    if (room > _XpStringBuffer<T>::kMaxLength) {
        return 0;
    }
    std::unique_ptr<T, decltype(&std::free)> work(static_cast<T*>(std::calloc(room + 1, sizeof(T))),
                                                  &std::free);
    if (work == nullptr) {
        return 0;
    }
    std::int32_t count = 0;
    T* out = work.get();
    const T* rest = text_;
    // The search goes on behind each match in the old text, so matches do not overlap and inserted
    // text is not searched: "aa" occurs once in "aaa".
    for (const T* match; (match = _XpStringFunctions<T>::FindText(rest, oldText)) != nullptr;
         rest = match + oldLength) {
        std::memcpy(out, rest, static_cast<std::size_t>(match - rest) * sizeof(T));
        out += match - rest;
        std::memcpy(out, newText, newLength * sizeof(T));
        out += newLength;
        ++count;
    }
    // Measured with Length() instead of a search for the terminator, so whatever follows an
    // embedded zero is carried over.
    const auto restLength = static_cast<std::size_t>(text_ + Length() - rest);
    std::memcpy(out, rest, restLength * sizeof(T));
    out += restLength;
    if (!copy(work.get(), static_cast<std::size_t>(out - work.get()))) {
        return 0;
    }
    return count;
}

template <class T>
std::int32_t XpStringT<T>::Replace(T oldCharacter, T newCharacter) {
    if (oldCharacter == newCharacter || oldCharacter == 0) {
        return 0;
    }
    // Counting first lets a string without a match go on sharing its buffer.
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < Length(); ++i) {
        count += text_[i] == oldCharacter ? 1 : 0;
    }
    if (count == 0 || !clone()) {
        return 0;
    }
    for (std::int32_t i = 0; i < Length(); ++i) {
        if (text_[i] == oldCharacter) {
            text_[i] = newCharacter;
        }
    }
    return count;
}

// Formats into a block outside the string, so arguments may point at the string's own text. It
// tries the stack first and then ever larger heap blocks; a formatting error, lack of memory or a
// result beyond kMaxLength leaves the string unchanged.
template <class T>
void XpStringT<T>::formatV(bool append, const T* format, va_list arguments) {
    using Functions = _XpStringFunctions<T>;
    format = orEmpty(format);
    const auto take = [&](const T* text, std::size_t length) {
        if (append) {
            concatenate(text, length);
        } else {
            copy(text, length);
        }
    };

    T stackText[kStackFormatSize] = {};
    va_list attempt;
    // A formatting call uses up its va_list, so every try gets a fresh copy. The original stays
    // with the caller, who ends it.
    va_copy(attempt, arguments);
    XpFormatTry result = Functions::Format(stackText, kStackFormatSize, format, attempt);
    va_end(attempt);
    if (result.outcome == XpFormatTry::kFits) {
        take(stackText, result.length);
        return;
    }

    std::size_t size = kHeapFormatStep;
    while (result.outcome == XpFormatTry::kTooSmall) {
        // When the formatter tells the length it needs, go straight to the step that holds it.
        if (result.length >= size) {
            // A known length of 600 gives (600 / 512 + 1) * 512 = 1024, and 512 also gives 1024,
            // leaving room for the terminator. An unknown length comes as 0, and size then grows
            // by one step a round.
            size = (result.length / kHeapFormatStep + 1) * kHeapFormatStep;
        }
        if (size > _XpStringBuffer<T>::kMaxLength) {
            return;
        }
        std::unique_ptr<T, decltype(&std::free)> heapText(
            static_cast<T*>(std::malloc(size * sizeof(T))), &std::free);
        if (heapText == nullptr) {
            return;
        }
        heapText.get()[0] = 0;
        va_copy(attempt, arguments);
        result = Functions::Format(heapText.get(), size, format, attempt);
        va_end(attempt);
        if (result.outcome == XpFormatTry::kFits) {
            take(heapText.get(), result.length);
            return;
        }
        size += kHeapFormatStep;
    }
}

void _XpStringForm<char>::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    self().formatV(false, format, arguments);
    va_end(arguments);
}

void _XpStringForm<char>::AppendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    self().formatV(true, format, arguments);
    va_end(arguments);
}

// Valid because the object is the base part of an XpStringT<char>; a form object standing alone
// must not call this.
XpStringT<char>& _XpStringForm<char>::self() {
    return static_cast<XpStringT<char>&>(*this);
}

const XpStringT<char>& _XpStringForm<char>::self() const {
    return static_cast<const XpStringT<char>&>(*this);
}

void _XpStringForm<wchar_t>::Format(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    self().formatV(false, format, arguments);
    va_end(arguments);
}

void _XpStringForm<wchar_t>::AppendFormat(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    self().formatV(true, format, arguments);
    va_end(arguments);
}

XpStringT<wchar_t>& _XpStringForm<wchar_t>::self() {
    return static_cast<XpStringT<wchar_t>&>(*this);
}

template <>
XpStringT<char> XpStringT<char>::GetAnsiString() const {
    return *this;
}

// Passes the encoded size along, as it can differ from Length() and the text may hold zeros.
template <>
XpStringT<char> XpStringT<wchar_t>::GetAnsiString() const {
    std::string bytes;
    XpUtf8::Encode(text_, static_cast<std::size_t>(Length()), bytes);
    return XpStringT<char>(bytes.c_str(), bytes.size());
}

template <>
XpStringT<wchar_t> XpStringT<char>::GetUnicodeString() const {
    std::wstring codePoints;
    XpUtf8::Decode(text_, static_cast<std::size_t>(Length()), codePoints);
    return XpStringT<wchar_t>(codePoints.c_str(), codePoints.size());
}

template <>
XpStringT<wchar_t> XpStringT<wchar_t>::GetUnicodeString() const {
    return *this;
}

// The template bodies are in this source file, so other sources link against these instantiations.
// They have to follow the specialisations above, which must be declared before they are
// instantiated.
template class _XpStringBuffer<char>;
template class _XpStringBuffer<wchar_t>;
template class XpStringT<char>;
template class XpStringT<wchar_t>;
