#pragma once

#include <cstdint>

#include "XpAbstractFSObj.h"

// A file read and written as bytes, with integers in a chosen byte order.
class XpAbstractFile : public XpAbstractFSObj {
public:
    // Byte orders of SetFileEndian; kEndianKeep leaves the current one.
    enum Endian : std::int32_t {
        kEndianUnset = 0,
        kEndianBig = 1,
        kEndianLittle = 2,
        kEndianKeep = 3
    };
    // Flags of Open: reading, writing (both together: reading and writing), text mode.
    enum OpenMode : std::int32_t {
        kModeRead = 1,
        kModeWrite = 2,
        kModeText = 16
    };
    enum seekmode : std::int32_t {
        kSeekBegin = 0,
        kSeekCurrent = 1,
        kSeekEnd = 2
    };

    XpAbstractFile();
    ~XpAbstractFile() override;

    bool IsFile() override;
    bool IsDir() override;

    // share 0 takes an exclusive lock that other processes' opens with share 0 wait for.
    virtual XpError Open(std::int32_t mode, std::int32_t share) = 0;
    virtual XpError Close() = 0;
    virtual XpError Read(void* buffer, std::int64_t size, std::int64_t* bytesRead) = 0;
    virtual XpError Write(const void* buffer, std::int64_t size, std::int64_t* bytesWritten) = 0;
    virtual XpError WriteFlush(const void* buffer, std::int64_t size, std::int64_t* bytesWritten);
    virtual XpError Flush() = 0;
    virtual XpError Seek(std::int64_t offset, std::int32_t mode) = 0;
    virtual std::int64_t GetCurrentPosition() = 0;
    virtual XpError SetSize(std::int64_t size) = 0;

    // Integers in the file's byte order; endian sets that order first (kEndianKeep keeps
    // it). A file whose order was never set counts as foreign, so its integers are swapped.
    virtual XpError ReadInt(char& value, std::int32_t endian);
    virtual XpError ReadInt(unsigned char& value, std::int32_t endian);
    virtual XpError ReadInt(short& value, std::int32_t endian);
    virtual XpError ReadInt(unsigned short& value, std::int32_t endian);
    virtual XpError ReadInt(int& value, std::int32_t endian);
    virtual XpError ReadInt(unsigned int& value, std::int32_t endian);
    virtual XpError ReadInt(long long& value, std::int32_t endian);
    virtual XpError ReadInt(unsigned long long& value, std::int32_t endian);
    virtual XpError WriteInt(char value, std::int32_t endian);
    virtual XpError WriteInt(unsigned char value, std::int32_t endian);
    virtual XpError WriteInt(short value, std::int32_t endian);
    virtual XpError WriteInt(unsigned short value, std::int32_t endian);
    virtual XpError WriteInt(int value, std::int32_t endian);
    virtual XpError WriteInt(unsigned int value, std::int32_t endian);
    virtual XpError WriteInt(long long value, std::int32_t endian);
    virtual XpError WriteInt(unsigned long long value, std::int32_t endian);

    // kEndianBig or kEndianLittle is taken, kEndianKeep keeps; anything else is refused
    // with kXpErrGeneric.
    virtual XpError SetFileEndian(std::int32_t endian);
    virtual void CheckMyCPUEndian();

protected:
    std::int32_t fileEndian_;
    std::int32_t cpuEndian_;

private:
    template <class T>
    XpError readSwapped(T& value, std::int32_t endian);
    template <class T>
    XpError writeSwapped(T value, std::int32_t endian);
};
