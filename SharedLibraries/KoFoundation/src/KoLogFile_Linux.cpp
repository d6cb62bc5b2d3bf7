#include "KoLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<std::ofstream> KoOpenLogFile(const XpStringT<char>& path) {
    // A logger started again within the same second gets the same name: append, so the
    // earlier logger's lines stay.
    const int descriptor =
        open(path.GetBuffer(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor >= 0) {
        close(descriptor);
    }
    return std::make_unique<std::ofstream>(path.GetBuffer(),
                                           std::ios::out | std::ios::app | std::ios::binary);
}
