/*
 * Builds typed integer access and flushed writes on top of the raw Read and Write. Multi-byte
 * values go through two templates that first take over the byte order given with the call, then
 * reverse the bytes if it differs from the processor's order. Both orders start unset and are kept
 * in the object, so CheckMyCPUEndian has to run before values are exchanged in a set file order.
 */
#include "XpAbstractFile.h"

#include <algorithm>
#include <cstring>

#include "XpError.h"

namespace {

// Works on a byte copy of the value, so signed and unsigned types are treated alike: a short of
// 0x1234 comes back as 0x3412.
template <class T>
T reversedBytes(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

XpAbstractFile::XpAbstractFile() : fileEndian_(kEndianUnset), cpuEndian_(kEndianUnset) {}

XpAbstractFile::~XpAbstractFile() = default;

bool XpAbstractFile::IsFile() {
    return true;
}

bool XpAbstractFile::IsDir() {
    return false;
}

// Flush runs only after a successful write, so a write error is returned as it is.
XpError XpAbstractFile::WriteFlush(const void* buffer, std::int64_t size,
                                   std::int64_t* bytesWritten) {
    const XpError result = Write(buffer, size, bytesWritten);
    return result == kXpErrSuccess ? Flush() : result;
}

// An endian other than big or little leaves the earlier order in force, so an order given once
// lasts for later calls.
template <class T>
XpError XpAbstractFile::readSwapped(T& value, std::int32_t endian) {
    SetFileEndian(endian);
    const XpError result = Read(&value, sizeof(T), nullptr);
    if (fileEndian_ != cpuEndian_) {
        value = reversedBytes(value);
    }
    return result;
}

template <class T>
XpError XpAbstractFile::writeSwapped(T value, std::int32_t endian) {
    SetFileEndian(endian);
    const T stored = fileEndian_ != cpuEndian_ ? reversedBytes(value) : value;
    return Write(&stored, sizeof(T), nullptr);
}

// A single byte has no order, so the argument is ignored and the kept file order does not change.
XpError XpAbstractFile::ReadInt(char& value, std::int32_t) {
    return Read(&value, 1, nullptr);
}

XpError XpAbstractFile::ReadInt(unsigned char& value, std::int32_t) {
    return Read(&value, 1, nullptr);
}

XpError XpAbstractFile::ReadInt(short& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::ReadInt(unsigned short& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::ReadInt(int& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::ReadInt(unsigned int& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::ReadInt(long long& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::ReadInt(unsigned long long& value, std::int32_t endian) {
    return readSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(char value, std::int32_t) {
    return Write(&value, 1, nullptr);
}

XpError XpAbstractFile::WriteInt(unsigned char value, std::int32_t) {
    return Write(&value, 1, nullptr);
}

XpError XpAbstractFile::WriteInt(short value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(unsigned short value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(int value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(unsigned int value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(long long value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::WriteInt(unsigned long long value, std::int32_t endian) {
    return writeSwapped(value, endian);
}

XpError XpAbstractFile::SetFileEndian(std::int32_t endian) {
    if (endian == kEndianBig || endian == kEndianLittle) {
        fileEndian_ = endian;
        return kXpErrSuccess;
    }
    return endian == kEndianKeep ? kXpErrSuccess : kXpErrGeneric;
}

// The 16-bit value 1 is stored as 01 00 on a little-endian processor and as 00 01 on a big-endian
// one, so the first byte tells them apart.
void XpAbstractFile::CheckMyCPUEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    cpuEndian_ = first == 1 ? kEndianLittle : kEndianBig;
}
