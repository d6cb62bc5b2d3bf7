#pragma once

#include "ThreadRunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Unmounting disks by their BSD names. A session delivers the outcome of each request by
// callback on the run loop it is scheduled on; the unmount itself runs apart from that loop,
// so a thread waiting on its loop can give up after a time of its own choosing. After
// DASessionUnscheduleFromRunLoop no callback of the session runs on that loop.
using DAReturn = std::uint32_t;

constexpr DAReturn kDAReturnSuccess = 0;
constexpr DAReturn kDAReturnError = 0xF8DA0001;
constexpr DAReturn kDAReturnBusy = 0xF8DA0002;
constexpr DAReturn kDAReturnBadArgument = 0xF8DA0003;
constexpr DAReturn kDAReturnNotMounted = 0xF8DA0007;
constexpr DAReturn kDAReturnNotPermitted = 0xF8DA0008;
constexpr DAReturn kDAReturnNotPrivileged = 0xF8DA0009;

using DADiskUnmountOptions = std::uint32_t;
constexpr DADiskUnmountOptions kDADiskUnmountOptionDefault = 0;
// Every volume of the disk, its partitions' included, not only the one of that name.
constexpr DADiskUnmountOptions kDADiskUnmountOptionWhole = 0x00000002;

class DASession;
class DADisk;

// Why an unmount did not happen; only alive during the callback.
class DADissenter {
public:
    explicit DADissenter(DAReturn status) : status_(status) {}
    DAReturn status() const { return status_; }

private:
    DAReturn status_;
};

using DASessionRef = std::shared_ptr<DASession>;
using DADiskRef = std::shared_ptr<DADisk>;
// No dissenter: the disk is unmounted.
using DADiskUnmountCallback =
    std::function<void(const DADiskRef& disk, const DADissenter* dissenter)>;

// The session works on the mount table in place when it is made (DASetMountTable).
DASessionRef DASessionCreate();
void DASessionScheduleWithRunLoop(const DASessionRef& session,
                                  const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop);
void DASessionUnscheduleFromRunLoop(const DASessionRef& session,
                                    const std::shared_ptr<RunLoop::ThreadRunLoop>& runLoop);

// "disk2" or "/dev/disk2"; nothing for a text that is no device name.
DADiskRef DADiskCreateFromBSDName(const DASessionRef& session, const char* name);
std::string DADiskGetBSDName(const DADiskRef& disk);

// Asks for the unmount; the callback comes on the session's run loop, also for a disk with
// nothing mounted (dissenter kDAReturnNotMounted).
void DADiskUnmount(const DADiskRef& disk, DADiskUnmountOptions options,
                   DADiskUnmountCallback callback);
DAReturn DADissenterGetStatus(const DADissenter* dissenter);
