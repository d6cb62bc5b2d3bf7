#pragma once

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "ScopedTestHome.h"

// Collects what the library logs while it lives: a temporary home of its own whose settings
// turn console logging on at the development level, and the console stream caught. The
// process's settings and logger are made anew at both ends. Create it before the code under
// test first logs.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();

    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Ends this process's logger, which writes out every line it still holds, and returns
    // every line written so far, oldest first, without its time, process and thread: the level's
    // marker, the category and the text, as in "@   INFO@ Glue : Finalize". A library loaded
    // on its own has its own logger, which its owner ends (Finalize) before this is read.
    std::vector<std::string> Lines();

private:
    ScopedTestHome home_;
    std::ostringstream captured_;
    std::streambuf* savedConsole_;
};
