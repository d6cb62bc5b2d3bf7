/*
 * Supplies the Linux side of the system queries. Version and product name come from the os-release
 * variables, which are read again on each call; the machine name comes from uname, and processor
 * and memory figures from sysconf.
 */
#include "XpSystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <limits>

#include "XpOsRelease_Linux.h"

bool XpSystemInfo::readVersionText(std::string& version) {
    const auto variables = XpReadOsRelease();
    // The version is left untouched on failure, whether the variables could not be read or merely
    // lack this one.
    if (!variables || variables->count("VERSION_ID") == 0) {
        return false;
    }
    version = variables->at("VERSION_ID");
    return true;
}

bool XpSystemInfo::readProductName(std::string& name) {
    const auto variables = XpReadOsRelease();
    if (!variables) {
        return false;
    }
    const auto found = variables->find("NAME");
    // The name os-release stands for when it gives none.
    name = found != variables->end() ? found->second : "Linux";
    return true;
}

std::string XpSystemInfo::readMachineName() {
    utsname system{};
    return uname(&system) == 0 ? system.machine : std::string();
}

std::uint32_t XpSystemInfo::GetNumberOfProcessors() {
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    // sysconf reports failure as -1, which must not be cast to a huge unsigned count.
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

std::uint64_t XpSystemInfo::readPhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(pageSize);
    // Dividing first detects an overflow before the multiplication can wrap; the check above rules
    // out a zero divisor. For example, 2097152 pages of 4096 bytes give 8589934592.
    return count > std::numeric_limits<std::uint64_t>::max() / size
               ? std::numeric_limits<std::uint64_t>::max()
               : count * size;
}
