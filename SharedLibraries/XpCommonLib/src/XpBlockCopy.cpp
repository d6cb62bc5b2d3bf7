/*
 * Copies a file, or joins several into one, by moving pieces through a heap buffer. The copy into
 * a folder first claims a name by creating an empty file, then hands over to the copy to a path,
 * which opens the source and lets copyBlocks write the data and then the attributes. A join
 * appends its sources in order, with one running byte count for progress over all of them. The
 * observer is optional and can cancel between pieces. A copy that fails while writing removes its
 * target; a join does not.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpFileTransfer_Linux.h"
#include "XpPathUtil.h"

namespace {

// Block copies and joins move data in pieces of this size through one buffer per call.
constexpr std::int64_t kPieceSize = 0x40000;
constexpr std::int32_t kNoLock = 2;

// nothrow gives a null pointer instead of an exception when memory runs out; the callers turn that
// into kXpErrOutOfMemory.
std::unique_ptr<char[]> newPiece() {
    return std::unique_ptr<char[]>(new (std::nothrow) char[kPieceSize]);
}

// Tells the observer how far the bytes done are through the total; true cancels.
bool reportProgress(IXpFileOpProgressObserver& observer, std::int64_t done, std::int64_t total) {
    // A total of zero counts as 100 percent, which avoids dividing by zero; 65536 of 262144 bytes
    // gives 25.
    observer.percent =
        total > 0 ? static_cast<double>(done) * 100 / static_cast<double>(total) : 100;
    return observer.OnProgress(observer.percent);
}

// Opens a closed source for reading for the length of a copy; one the caller has open is
// read from where it stands and left open.
class SourceReading {
public:
    explicit SourceReading(XpAbstractFile& source) : source_(source) {
        const XpError error = source_.Open(XpAbstractFile::kModeRead, kNoLock);
        // Set only when this object did the opening, since the destructor must not close a file it
        // merely borrowed.
        opened_ = error == kXpErrSuccess;
        error_ = error == kXpErrFileAlreadyOpen ? kXpErrSuccess : error;
    }
    ~SourceReading() {
        if (opened_) {
            source_.Close();
        }
    }
    SourceReading(const SourceReading&) = delete;
    SourceReading& operator=(const SourceReading&) = delete;

    XpError Error() const { return error_; }

private:
    XpAbstractFile& source_;
    bool opened_;
    XpError error_;
};

// Reads until a piece comes back short or empty. A file of 300000 bytes ends with a short piece of
// 37856; one of exactly 262144 fills a piece and needs a second read that yields nothing.
XpError copyPieces(XpAbstractFile& source, XpFile& target, char* piece, std::int64_t total,
                   IXpFileOpProgressObserver* observer) {
    std::int64_t done = 0;
    for (;;) {
        std::int64_t count = 0;
        const XpError read = source.Read(piece, kPieceSize, &count);
        // End of file is no error here, as the read that meets it may still have delivered bytes
        // to write.
        if (read != kXpErrSuccess && read != kXpErrFileEndOfFile) {
            return read;
        }
        if (count <= 0) {
            return kXpErrSuccess;
        }
        const XpError written = target.Write(piece, count, nullptr);
        if (written != kXpErrSuccess) {
            return written;
        }
        done += count;
        if (observer != nullptr && reportProgress(*observer, done, total)) {
            return kXpErrFileCancelled;
        }
        if (count < kPieceSize) {
            return kXpErrSuccess;
        }
    }
}

// This platform keeps no settable creation date, so the modification date stands for both.
XpError copyAttributes(XpAbstractFile& source, const XpStringT<char>& to) {
    XpDateTime modified;
    XpError error = source.GetDateTime(nullptr, &modified, nullptr);
    if (error == kXpErrSuccess) {
        error = XpFile(to).SetDateTime(nullptr, &modified, nullptr);
    }
    if (error == kXpErrSuccess) {
        error = XpFileOperation::SetReadOnly(to, source.IsReadOnly());
    }
    if (error == kXpErrSuccess) {
        error = XpFileOperation::SetHidden(to, source.IsHidden());
    }
    // The first step that fails skips the rest; if it failed because the attribute is not
    // supported, the copy still counts as successful.
    return error == kXpErrFileNotSupported ? kXpErrSuccess : error;
}

XpError copyBlocks(XpAbstractFile& source, const XpStringT<char>& to,
                   IXpFileOpProgressObserver* observer) {
    XpFile target(to);
    // A target that does not open was not made by this call and stays as it is.
    XpError error = target.Open(XpAbstractFile::kModeWrite, kNoLock);
    if (error != kXpErrSuccess) {
        return error;
    }
    const std::unique_ptr<char[]> piece = newPiece();
    if (!piece) {
        error = kXpErrOutOfMemory;
    } else {
        const std::int64_t total = source.GetSize();
        if (observer != nullptr) {
            observer->sourcePath = source.GetIdentifier();
            observer->destinationPath = to;
            observer->percent = 0;
            observer->flag = false;
        }
        // The first report, at 0 percent, lets the observer cancel before a byte is read.
        error = observer != nullptr && observer->OnProgress(0)
                    ? kXpErrFileCancelled
                    : copyPieces(source, target, piece.get(), total, observer);
    }
    // The target is closed before its attributes are set, since later writes would renew the
    // modification date. A close error counts only if nothing failed earlier, so the first cause
    // is the one returned.
    const XpError closed = target.Close();
    if (error == kXpErrSuccess) {
        error = closed;
    }
    if (error == kXpErrSuccess) {
        error = copyAttributes(source, to);
    }
    // The target was opened by this call, so a failure, a cancel included, removes it rather than
    // leaving a partial copy.
    if (error != kXpErrSuccess) {
        XpFileOperation::removeFileWithoutUI(to, false);
    }
    return error;
}

// Appends one source to the target; written counts the bytes of all sources so far.
XpError appendSource(const XpStringT<char>& path, std::uint64_t index, XpFile& target, char* piece,
                     std::int64_t total, std::int64_t& written,
                     IXpFileOpProgressObserver* observer) {
    XpFile source(path);
    const XpError opened = source.Open(XpAbstractFile::kModeRead, kNoLock);
    if (opened != kXpErrSuccess) {
        return opened;
    }
    if (observer != nullptr) {
        observer->sourcePath = path;
        observer->index = index;
    }
    // This size bounds the loop, so bytes added to the source meanwhile are not copied; a size of
    // zero appends nothing and succeeds.
    const std::int64_t size = source.GetSize();
    for (std::int64_t handled = 0; handled < size;) {
        std::int64_t count = 0;
        const XpError read = source.Read(piece, std::min(kPieceSize, size - handled), &count);
        if (read != kXpErrSuccess && read != kXpErrFileEndOfFile) {
            return read;
        }
        // A source that shrank since its size was taken ends here.
        if (count <= 0) {
            break;
        }
        const XpError error = target.Write(piece, count, nullptr);
        if (error != kXpErrSuccess) {
            return error;
        }
        handled += count;
        written += count;
        if (observer != nullptr && reportProgress(*observer, written, total)) {
            return kXpErrFileCancelled;
        }
    }
    return kXpErrSuccess;
}

} // namespace

XpError XpFileOperation::CopyFile(const XpSharedPtr<XpAbstractFile>& source,
                                  const XpStringT<char>& to, IXpFileOpProgressObserver* observer) {
    if (source.get() == nullptr) {
        return kXpErrFileInvalidArgument;
    }
    // Opening the target would empty the source before a byte of it was read.
    if (XpFileTransfer::IsSameFile(
            XpPathUtil::GetFileSystemRepresentation(source->GetIdentifier()).GetBuffer(),
            XpPathUtil::GetFileSystemRepresentation(to).GetBuffer())) {
        return kXpErrFileInvalidArgument;
    }
    // Must stay alive until copyBlocks returns, since its destructor closes the source.
    const SourceReading reading(*source);
    if (reading.Error() != kXpErrSuccess) {
        return reading.Error();
    }
    return copyBlocks(*source, to, observer);
}

XpError XpFileOperation::CopyFile(const XpSharedPtr<XpAbstractFile>& source,
                                  const XpStringT<char>& folder, bool renameIfExists,
                                  IXpFileOpProgressObserver* observer, XpStringT<char>* newPath) {
    if (source.get() == nullptr) {
        return kXpErrFileInvalidArgument;
    }
    const XpStringT<char> fullName = XpPathUtil::GetFileFullName(source->GetIdentifier());
    XpStringT<char> target = XpPathUtil::Concatenate(folder, fullName);
    // Creating the file claims the name before any data is copied; a name already in use shows up
    // as kXpErrFileAlreadyExists.
    XpError error = CreateNewFile(target);
    if (error == kXpErrFileAlreadyExists && renameIfExists) {
        XpStringT<char> name;
        XpStringT<char> extension;
        XpPathUtil::SplitPath(fullName, nullptr, &name, &extension);
        // With a.txt taken, this tries "a (2).txt", then "a (3).txt". The parts are joined without
        // a dot, so the extension has to bring its own. The test for zero ends the search when the
        // counter wraps.
        for (std::uint32_t n = 2; error == kXpErrFileAlreadyExists && n != 0; ++n) {
            XpStringT<char> number;
            number.Format(" (%u)", n);
            target = XpPathUtil::Concatenate(folder, name + number + extension);
            error = CreateNewFile(target);
        }
    }
    if (error != kXpErrSuccess) {
        return error;
    }
    error = CopyFile(source, target, observer);
    // CopyFile can fail before copyBlocks runs, for example when the source does not open, and the
    // empty file made above would then remain.
    if (error != kXpErrSuccess) {
        removeFileWithoutUI(target, false);
        return error;
    }
    if (newPath != nullptr) {
        *newPath = target;
    }
    return kXpErrSuccess;
}

XpError XpFileOperation::ConcatenateFiles(const std::vector<XpStringT<char>>& sources,
                                          const XpStringT<char>& to,
                                          IXpFileOpProgressObserver* observer) {
    XpFile target(to);
    XpError error = target.Open(XpAbstractFile::kModeWrite, kNoLock);
    if (error != kXpErrSuccess) {
        return error;
    }
    const std::unique_ptr<char[]> piece = newPiece();
    if (!piece) {
        return kXpErrOutOfMemory;
    }
    const std::int64_t total = getTotalSize(sources);
    if (observer != nullptr) {
        observer->destinationPath = to;
        observer->count = sources.size();
    }
    std::int64_t written = 0;
    // The first failing source ends the join; the target is still closed, and its close error is
    // returned only if the appends succeeded.
    for (std::size_t i = 0; i < sources.size() && error == kXpErrSuccess; ++i) {
        error = appendSource(sources[i], i, target, piece.get(), total, written, observer);
    }
    const XpError closed = target.Close();
    return error != kXpErrSuccess ? error : closed;
}
