#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

// Shared, reference-counted text of a string. The text is always terminated; capacity
// counts the terminator. Only a holder of the sole reference may change it.
template <class T>
class _XpStringBuffer : private boost::noncopyable {
public:
    // Longest text a buffer can hold.
    static constexpr std::size_t kMaxLength = 0x7FFFFFFF - 64;

    // A buffer holding a copy of the characters, reference count 1. Throws std::bad_alloc
    // when there is no memory for them.
    _XpStringBuffer(const T* text, std::size_t length);
    ~_XpStringBuffer();

    // Replace or extend the text; the text may lie inside this buffer. False when there is
    // no memory for the result, which leaves the text as it was.
    bool Assign(const T* text, std::size_t length);
    bool Append(const T* text, std::size_t length);
    // A new buffer holding a copy of the text, reference count 1; null without memory.
    _XpStringBuffer* Clone() const;

    void AddRef();
    // The caller gives up its reference; the last one deletes the buffer.
    void Release();

    T* Data() const { return data_; }
    std::int32_t Length() const { return length_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t RefCount() const { return refCount_.load(); }

private:
    bool holds(const T* text) const;
    bool allocBuffer(std::size_t length);

    T* data_ = nullptr;
    std::int32_t length_ = 0;
    std::int32_t capacity_ = 0;
    std::atomic<std::int32_t> refCount_{1};
};

template <class T>
class XpStringT;

// Members that only one of the two forms has.
template <class T>
class _XpStringForm;

template <>
class _XpStringForm<char> {
public:
    // printf-style formatting; the text stays as it was when the formatter fails.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The text, or "" when it is not valid UTF-8.
    operator std::string() const;
    // The bytes read as UTF-8, up to the first zero byte; "" when they are not valid UTF-8.
    XpStringT<char>& AssignUTF8Char(const std::vector<unsigned char>& bytes);
    // The text's bytes without terminator; throws std::out_of_range for an empty text.
    std::vector<unsigned char> GetUTF8String() const;

private:
    XpStringT<char>& self();
    const XpStringT<char>& self() const;
};

template <>
class _XpStringForm<wchar_t> {
public:
    // vswprintf-style formatting; the text stays as it was when the formatter fails.
    void Format(const wchar_t* format, ...);
    void AppendFormat(const wchar_t* format, ...);

private:
    XpStringT<wchar_t>& self();
};

// Text in a shared buffer with copy-on-write: UTF-8 for char, UTF-32 for wchar_t. Copies
// share the buffer; a change first makes it private. A null text argument reads as "".
// A change that cannot get memory leaves the text as it was; a new string that cannot get
// memory throws std::bad_alloc.
template <class T>
class XpStringT : public _XpStringForm<T> {
public:
    // Shares the calling thread's empty buffer.
    XpStringT();
    XpStringT(const T* text);
    XpStringT(const XpStringT& other);
    // UTF-8 text; "" when it is not valid UTF-8.
    XpStringT(const std::string& text);
    ~XpStringT();

    XpStringT& operator=(const XpStringT& other) { return Assign(other); }
    XpStringT& operator=(const T* text) { return Assign(text); }
    XpStringT& operator=(const std::string& text);
    XpStringT& Assign(const XpStringT& other);
    XpStringT& Assign(const T* text);

    // No copy is made: a caller that writes through the pointer must hold the only
    // reference to the buffer.
    T* GetBuffer() const { return text_; }
    operator T*() { return text_; }
    operator const T*() const { return text_; }

    std::int32_t Length() const { return buffer_->Length(); }
    bool IsEmpty() const { return Length() == 0; }

    // No bounds check and no copy; the index lies between 0 and the length.
    T& At(std::int32_t index) { return text_[index]; }
    const T& At(std::int32_t index) const { return text_[index]; }
    T& operator[](std::int32_t index) { return text_[index]; }
    const T& operator[](std::int32_t index) const { return text_[index]; }

    // The UTF-8 form and the wide form; text that does not convert gives "".
    XpStringT<char> GetAnsiString() const;
    XpStringT<char> GetString() const { return GetAnsiString(); }
    XpStringT<wchar_t> GetUnicodeString() const;

    XpStringT& Append(const T* text);
    XpStringT& operator+=(const T* text) { return Append(text); }

    int Compare(const T* text) const;
    // The 8-bit form folds A-Z onto a-z; the wide form compares like Compare.
    int CompareNoCase(const T* text) const;

    // Positions are indexes or -1; a start outside 0 to the length finds nothing.
    std::int32_t Find(T character, std::int32_t start = 0) const;
    std::int32_t Find(const T* text, std::int32_t start = 0) const;
    std::int32_t ReverseFind(T character) const;

    // Negative counts and starts read as 0; counts beyond the text are cut to it.
    XpStringT Left(std::int32_t count) const;
    XpStringT Right(std::int32_t count) const;
    XpStringT Mid(std::int32_t start, std::int32_t count) const;

    // Every occurrence, left to right and without overlap; returns how many were replaced.
    std::int32_t Replace(const T* oldText, const T* newText);
    std::int32_t Replace(T oldCharacter, T newCharacter);

private:
    friend class _XpStringForm<T>;
    template <class U>
    friend class XpStringT;

    XpStringT(const T* text, std::size_t length);

    bool copy(const T* text, std::size_t length);
    bool concatenate(const T* text, std::size_t length);
    bool clone();
    void release();
    void refresh() { text_ = buffer_->Data(); }
    void formatV(bool append, const T* format, va_list arguments);

    T* text_;
    _XpStringBuffer<T>* buffer_;
};

template <>
XpStringT<char> XpStringT<char>::GetAnsiString() const;
template <>
XpStringT<char> XpStringT<wchar_t>::GetAnsiString() const;
template <>
XpStringT<wchar_t> XpStringT<char>::GetUnicodeString() const;
template <>
XpStringT<wchar_t> XpStringT<wchar_t>::GetUnicodeString() const;
template <>
XpStringT<char>::XpStringT(const std::string& text);
template <>
XpStringT<wchar_t>::XpStringT(const std::string& text);

extern template class _XpStringBuffer<char>;
extern template class _XpStringBuffer<wchar_t>;
extern template class XpStringT<char>;
extern template class XpStringT<wchar_t>;

// Comparisons are character-wise, like strcmp and wcscmp.
template <class T>
bool operator==(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) == 0;
}
template <class T>
bool operator==(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) == 0;
}
template <class T>
bool operator==(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) == 0;
}

template <class T>
bool operator!=(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) != 0;
}
template <class T>
bool operator!=(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) != 0;
}
template <class T>
bool operator!=(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) != 0;
}

template <class T>
bool operator<(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) < 0;
}
template <class T>
bool operator<(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) < 0;
}
template <class T>
bool operator<(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) > 0;
}

template <class T>
bool operator<=(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) <= 0;
}
template <class T>
bool operator<=(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) <= 0;
}
template <class T>
bool operator<=(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) >= 0;
}

template <class T>
bool operator>(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) > 0;
}
template <class T>
bool operator>(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) > 0;
}
template <class T>
bool operator>(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) < 0;
}

template <class T>
bool operator>=(const XpStringT<T>& left, const XpStringT<T>& right) {
    return left.Compare(right) >= 0;
}
template <class T>
bool operator>=(const XpStringT<T>& left, const T* right) {
    return left.Compare(right) >= 0;
}
template <class T>
bool operator>=(const T* left, const XpStringT<T>& right) {
    return right.Compare(left) <= 0;
}

template <class T>
XpStringT<T> operator+(const XpStringT<T>& left, const XpStringT<T>& right) {
    XpStringT<T> sum(left);
    return sum += right;
}
template <class T>
XpStringT<T> operator+(const XpStringT<T>& left, const T* right) {
    XpStringT<T> sum(left);
    return sum += right;
}
template <class T>
XpStringT<T> operator+(const T* left, const XpStringT<T>& right) {
    XpStringT<T> sum(left);
    return sum += right;
}
