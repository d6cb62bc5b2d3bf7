#pragma once

#include <cstdint>
#include <cstdio>

#include "XpAbstractFile.h"

// A file on disk, read and written through a buffered stdio stream.
class XpFile : public XpAbstractFile {
public:
    XpFile();
    explicit XpFile(const XpStringT<char>& path);
    explicit XpFile(std::int32_t endian);
    XpFile(const XpStringT<char>& path, std::int32_t endian);
    ~XpFile() override;

    XpFile(const XpFile&) = delete;
    XpFile& operator=(const XpFile&) = delete;

    XpStringT<char> GetVisibleName() const override;
    // Size in bytes; -1 when closed and the path cannot be examined.
    std::int64_t GetSize() override;
    XpError GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) override;
    // A creation date cannot be set on this platform: asking for one gives kXpErrGeneric
    // after the other dates are set.
    XpError SetDateTime(const XpDateTime* created, const XpDateTime* modified,
                        const XpDateTime* accessed) override;
    bool IsReadOnly() override;
    bool IsHidden() override;

    XpError Open(std::int32_t mode, std::int32_t share) override;
    XpError Close() override;
    XpError Read(void* buffer, std::int64_t size, std::int64_t* bytesRead) override;
    XpError Write(const void* buffer, std::int64_t size, std::int64_t* bytesWritten) override;
    XpError Flush() override;
    XpError Seek(std::int64_t offset, std::int32_t mode) override;
    // The position; -1 when not open.
    std::int64_t GetCurrentPosition() override;
    // Works on the path, open or not.
    XpError SetSize(std::int64_t size) override;

    virtual XpError Open(const XpStringT<char>& path, std::int32_t mode, std::int32_t share);
    // Closes first.
    virtual XpError SetPath(const XpStringT<char>& path);
    virtual XpStringT<char> GetPath() const;

    // Creates the file empty when it is missing.
    static XpError Touch(const XpStringT<char>& path);
    // The result code of the current system error for an operation in the given mode.
    static XpError getXpErr(std::int32_t mode);

    static constexpr std::size_t kStreamBufferSize = 65536;

private:
    void freeBuffer();
    // What reading and writing check first: kXpErrSuccess once the stream is ready for
    // the transfer.
    XpError beginTransfer(const void* buffer, std::int64_t size);

    std::FILE* stream_;
    char* buffer_;
    std::int32_t mode_;
};
