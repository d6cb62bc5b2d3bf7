/*
 * Reads and writes a file through a stdio stream. Open turns the mode bits into an fopen mode,
 * gives the stream its buffer and may lock the file; transfers and positioning then use stream_
 * until Close or the destructor ends it. stream_ is null while the file is closed, and mode_ keeps
 * the mode of the last Open for later checks and error mapping. Truncation, dates and attributes
 * go by path instead, so they need no open stream. Many failures are mapped from errno, which has
 * to be read before another call changes it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "XpErrno_Linux.h"
#include "XpFile.h"
#include "XpFileDates_Linux.h"
#include "XpFileError.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"

namespace {

constexpr std::int32_t kAccessMask = XpAbstractFile::kModeRead | XpAbstractFile::kModeWrite;

// Both bits must be set; testing for nonzero would also accept a file opened only for reading or
// only for writing.
bool readsAndWrites(std::int32_t mode) {
    return (mode & kAccessMask) == kAccessMask;
}

// The mapped error of the current system error, with a more telling code in place of
// the generic one.
XpError mappedError(std::int32_t mode, XpError inPlaceOfGeneric) {
    // kXpErrFileFailed is what getXpErr gives for an error number it has no code for; the caller
    // knows which operation failed and supplies its code instead.
    const XpError result = XpFile::getXpErr(mode);
    return result == kXpErrFileFailed ? inPlaceOfGeneric : result;
}

} // namespace

XpFile::XpFile() : stream_(nullptr), buffer_(nullptr), mode_(0) {
    CheckMyCPUEndian();
}

XpFile::XpFile(const XpStringT<char>& path) : XpFile() {
    SetIdentifier(path);
}

XpFile::XpFile(std::int32_t endian) : XpFile() {
    SetFileEndian(endian);
}

XpFile::XpFile(const XpStringT<char>& path, std::int32_t endian) : XpFile(path) {
    SetFileEndian(endian);
}

XpFile::~XpFile() {
    // The stream goes first: fclose still writes pending bytes out of buffer_, so freeing the
    // buffer earlier would leave it reading released memory.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
    freeBuffer();
}

void XpFile::freeBuffer() {
    delete[] buffer_;
    buffer_ = nullptr;
}

XpStringT<char> XpFile::GetVisibleName() const {
    return XpPathUtil::GetFileName(GetPath());
}

XpError XpFile::getXpErr(std::int32_t mode) {
    const int error = errno;
    // Only a file opened for reading is missing; a write found no folder to write into.
    if (error == ENOENT) {
        return (mode & kAccessMask) == kModeRead ? kXpErrFileNotFound : kXpErrFileWriteFailed;
    }
    return XpFileErrorFromErrno(error,
                                {EBADF, EACCES, EROFS, EEXIST, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG,
                                 EINVAL, EMFILE, ENOSPC},
                                kXpErrFileFailed);
}

// Creates a missing file and leaves an existing one's contents alone, since O_TRUNC is not given.
// The umask narrows 0666.
XpError XpFile::Touch(const XpStringT<char>& path) {
    const int descriptor = ::open(path.GetBuffer(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return getXpErr(kAccessMask);
    }
    ::close(descriptor);
    return kXpErrSuccess;
}

XpError XpFile::Open(std::int32_t mode, std::int32_t share) {
    if (stream_ != nullptr) {
        return kXpErrFileAlreadyOpen;
    }
    mode_ = mode;
    const XpStringT<char> path = XpPathUtil::GetFileSystemRepresentation(GetPath());
    std::string streamMode;
    switch (mode & kAccessMask) {
    // "r+" keeps the contents but fails on a missing file, and "w+" would empty an existing one;
    // creating the file first and then using "r+" avoids both.
    case kAccessMask: {
        const XpError touched = Touch(path);
        if (touched != kXpErrSuccess) {
            return touched;
        }
        streamMode = "r+";
        break;
    }
    case kModeRead:
        streamMode = "r";
        break;
    // "w" creates a missing file and empties an existing one.
    case kModeWrite:
        streamMode = "w";
        break;
    default:
        return kXpErrFileInvalidArgument;
    }
    // Reading and writing without kModeText ends up as "r+be", reading with it as "re".
    if ((mode & kModeText) == 0) {
        streamMode += "b";
    }
    // Not handed down to programs this process starts.
    streamMode += "e";
    stream_ = std::fopen(path.GetBuffer(), streamMode.c_str());
    if (stream_ == nullptr) {
        return mappedError(mode, kXpErrFileOpenFailed);
    }
    freeBuffer();
    // The larger setup is optional: if the allocation or setvbuf fails, the stream works on with
    // stdio's own buffer. setvbuf has to come before the first transfer on the stream.
    buffer_ = new (std::nothrow) char[kStreamBufferSize];
    if (buffer_ != nullptr && std::setvbuf(stream_, buffer_, _IOFBF, kStreamBufferSize) != 0) {
        freeBuffer();
    }
    // A share of 0 asks for an exclusive lock: flock waits until other holders let go and is
    // repeated when a signal interrupts it. The lock is advisory, so it holds back only those who
    // also use flock, and it ends when the stream is closed.
    if (share == 0) {
        while (flock(fileno(stream_), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return kXpErrSuccess;
}

XpError XpFile::Open(const XpStringT<char>& path, std::int32_t mode, std::int32_t share) {
    SetPath(path);
    return Open(mode, share);
}

XpError XpFile::Close() {
    if (stream_ == nullptr) {
        return kXpErrFileCloseFailed;
    }
    const int closed = std::fclose(stream_);
    // Kept because freeBuffer could change errno before getXpErr reads it. fclose also flushes, so
    // this may be the error of an earlier write.
    const int error = errno;
    // fclose gives the stream up even when it fails, so the pointer is cleared in both cases.
    stream_ = nullptr;
    freeBuffer();
    errno = error;
    return closed == 0 ? kXpErrSuccess : getXpErr(mode_);
}

// Common entry check of Read and Write; a size of 0 is refused as an invalid argument, not treated
// as an empty success.
XpError XpFile::beginTransfer(const void* buffer, std::int64_t size) {
    if (buffer == nullptr || size <= 0) {
        return kXpErrFileInvalidArgument;
    }
    if (stream_ == nullptr) {
        return kXpErrFileBadPath;
    }
    // stdio needs a positioning call between reading and writing on one stream.
    if (readsAndWrites(mode_)) {
        // Moves by 0 bytes, so the position stays where it was.
        fseeko(stream_, 0, SEEK_CUR);
    }
    return kXpErrSuccess;
}

XpError XpFile::Read(void* buffer, std::int64_t size, std::int64_t* bytesRead) {
    const XpError ready = beginTransfer(buffer, size);
    if (ready != kXpErrSuccess) {
        return ready;
    }
    const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), stream_);
    // Set on a short read too: asking for 100 bytes with 40 left stores 40 and returns
    // kXpErrFileEndOfFile. When beginTransfer refuses the call, the value is not touched.
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<std::int64_t>(count);
    }
    if (count == static_cast<std::size_t>(size)) {
        return kXpErrSuccess;
    }
    XpError result = kXpErrFileReadFailed;
    if (std::feof(stream_)) {
        result = kXpErrFileEndOfFile;
    } else if (std::ferror(stream_)) {
        result = mappedError(mode_, kXpErrFileReadFailed);
    }
    // Clears the end and error marks, so that a later Read can go on, for example after the file
    // has grown.
    std::clearerr(stream_);
    return result;
}

XpError XpFile::Write(const void* buffer, std::int64_t size, std::int64_t* bytesWritten) {
    const XpError ready = beginTransfer(buffer, size);
    if (ready != kXpErrSuccess) {
        return ready;
    }
    // The count covers bytes taken into the stream's buffer; a full disk may show up only in Flush
    // or Close.
    const std::size_t count = std::fwrite(buffer, 1, static_cast<std::size_t>(size), stream_);
    if (bytesWritten != nullptr) {
        *bytesWritten = static_cast<std::int64_t>(count);
    }
    if (count == static_cast<std::size_t>(size)) {
        return kXpErrSuccess;
    }
    const XpError result =
        std::ferror(stream_) ? mappedError(mode_, kXpErrFileWriteFailed) : kXpErrFileWriteFailed;
    std::clearerr(stream_);
    return result;
}

XpError XpFile::Flush() {
    if (stream_ == nullptr) {
        return kXpErrFileBadPath;
    }
    if (std::fflush(stream_) == 0) {
        return kXpErrSuccess;
    }
    // Mapped before clearerr, while errno is still that of fflush.
    const XpError result = getXpErr(mode_);
    std::clearerr(stream_);
    return result;
}

XpError XpFile::Seek(std::int64_t offset, std::int32_t mode) {
    if (stream_ == nullptr) {
        return kXpErrFileBadPath;
    }
    int origin = SEEK_SET;
    switch (mode) {
    case kSeekBegin:
        origin = SEEK_SET;
        break;
    case kSeekCurrent:
        origin = SEEK_CUR;
        break;
    case kSeekEnd:
        origin = SEEK_END;
        break;
    // An unknown mode is refused before the position is moved.
    default:
        return kXpErrFileInvalidArgument;
    }
    return fseeko(stream_, offset, origin) == 0 ? kXpErrSuccess : getXpErr(mode_);
}

std::int64_t XpFile::GetCurrentPosition() {
    // ftello takes the stream's buffering into account, which the descriptor's own offset does
    // not.
    return stream_ != nullptr ? ftello(stream_) : -1;
}

std::int64_t XpFile::GetSize() {
    if (stream_ == nullptr) {
        struct stat status {};
        return stat(GetPath().GetBuffer(), &status) == 0 ? status.st_size : -1;
    }
    // An open file is measured through its stream, so that written bytes still in the buffer
    // count; the position is put back afterwards for the caller's next transfer.
    const off_t position = ftello(stream_);
    if (position < 0 || fseeko(stream_, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t size = ftello(stream_);
    fseeko(stream_, position, SEEK_SET);
    return size;
}

XpError XpFile::SetSize(std::int64_t size) {
    // Bytes still in the stream's buffer would otherwise land behind the new end.
    if (stream_ != nullptr) {
        std::fflush(stream_);
    }
    // Cuts the file or extends it with zeros, without moving the stream's position.
    return truncate(GetPath().GetBuffer(), size) == 0 ? kXpErrSuccess : getXpErr(mode_);
}

XpError XpFile::GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    return XpFileDates::Get(GetPath(), created, modified, accessed);
}

XpError XpFile::SetDateTime(const XpDateTime* created, const XpDateTime* modified,
                            const XpDateTime* accessed) {
    if (created == nullptr && modified == nullptr && accessed == nullptr) {
        return kXpErrSuccess;
    }
    // A later flush of buffered bytes would stamp the file with the current time.
    if (stream_ != nullptr) {
        std::fflush(stream_);
    }
    return XpFileDates::Set(GetPath(), created, modified, accessed);
}

bool XpFile::IsReadOnly() {
    return XpFileOperation::IsReadOnly(GetPath());
}

bool XpFile::IsHidden() {
    return XpFileOperation::IsHidden(GetPath());
}

XpError XpFile::SetPath(const XpStringT<char>& path) {
    // Ends a stream still open on the old path, so that stream_ and the path keep naming the same
    // file. The result is dropped because a file that is not open reports kXpErrFileCloseFailed.
    Close();
    return SetIdentifier(path);
}

XpStringT<char> XpFile::GetPath() const {
    return GetIdentifier();
}
