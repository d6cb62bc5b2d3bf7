#pragma once

#include "XpError.h"

#include <chrono>
#include <string>

// Unmounts the whole disk of the BSD name through DiskArbitration, waiting on the calling
// thread's run loop for at most `limit`. 0 also when nothing of it was mounted; 0x8004 for
// a name that names no disk or a bad-argument dissent; 0x8003 for any other dissent, no
// session, or no answer in time.
XpError UnmountWholeDisk(const std::string& bsdName, std::chrono::milliseconds limit);
