/*
 * Ends the process without exit handlers or static destructors; _exit does not flush buffered
 * output, so that is done first.
 */
#include "ProcessExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

void EndProcessNow(int status) {
    std::cout.flush();
    std::clog.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}
