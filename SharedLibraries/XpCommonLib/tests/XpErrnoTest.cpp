/*
 * Checks, row by row, that XpFileErrorFromErrno and XpThreadErrorFromErrno turn an error number
 * into a specific code only when the caller lists that number, and otherwise return the caller's
 * fallback.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "XpErrno_Linux.h"
#include "XpFileError.h"
#include "XpThreadError.h"

namespace {

// An operation tells apart only the errors it names: the same error number is the family's
// code for one operation and the operation's own fallback for another.
TEST(XpErrno, AnErrorIsReadOnlyWhereTheOperationTellsItApart) {
    struct Case {
        const char* name;
        XpError (*map)(int, std::initializer_list<int>, XpError);
        int error;
        // The list merely refers to an array, which lives as long as cases because cases is
        // initialised with braces. A Case copied out of this scope would be left with a dangling
        // list.
        std::initializer_list<int> toldApart;
        XpError expected;
    };
    // Listing a number is not enough: EXDEV is listed and still gives the fallback. Zero follows
    // the same rule and means success where it is listed.
    const Case cases[] = {
        {"read-only volume, told apart",
         XpFileErrorFromErrno,
         EROFS,
         {EACCES, EROFS},
         kXpErrFileAccessDenied},
        {"read-only volume, not told apart",
         XpFileErrorFromErrno,
         EROFS,
         {EACCES},
         kXpErrFileRemoveFailed},
        {"missing file", XpFileErrorFromErrno, ENOENT, {ENOENT}, kXpErrFileNotFound},
        {"folder not empty", XpFileErrorFromErrno, ENOTEMPTY, {ENOTEMPTY}, kXpErrFileDirNotEmpty},
        {"error the file table does not know",
         XpFileErrorFromErrno,
         EXDEV,
         {EXDEV},
         kXpErrFileRemoveFailed},
        {"semaphore busy", XpThreadErrorFromErrno, EAGAIN, {EAGAIN}, kXpErrThreadBusy},
        {"semaphore removed", XpThreadErrorFromErrno, EIDRM, {EIDRM}, kXpErrThreadSemaphoreMissing},
        {"no error, told apart", XpThreadErrorFromErrno, 0, {0}, kXpErrSuccess},
        {"try again, not told apart", XpThreadErrorFromErrno, EAGAIN, {0}, kXpErrThreadFailed},
    };
    for (const Case& c : cases) {
        // The fallback must belong to the same family as the mapping function, so it is chosen by
        // comparing the function pointer.
        const XpError otherwise =
            c.map == XpFileErrorFromErrno ? kXpErrFileRemoveFailed : kXpErrThreadFailed;
        EXPECT_EQ(c.expected, c.map(c.error, c.toldApart, otherwise)) << c.name;
    }
}

} // namespace
