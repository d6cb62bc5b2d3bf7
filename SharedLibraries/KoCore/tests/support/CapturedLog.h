#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Collects what the library logs while it lives: the settings are pointed at a folder of
// its own that turns console logging on at the development level, and the console stream
// is caught. The process's settings and logger are made anew at both ends.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();

    // Ends the logger, which writes out every line it still holds, and returns the lines.
    std::vector<std::string> Lines();

private:
    std::string folder_;
    std::string savedConfigHome_;
    bool hadConfigHome_;
    std::ostringstream captured_;
    std::streambuf* savedConsole_;
};
