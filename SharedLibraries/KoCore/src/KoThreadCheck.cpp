/*
 * Prints the object's name and aborts when the caller's own thread test failed, if
 * KO_CHECK_THREADS is defined or NDEBUG is not; otherwise it does nothing.
 */
#include "KoThreadCheck.h"

#include <cstdio>
#include <cstdlib>

void KoCheckOwnThread(bool onOwnThread, const char* object) {
#if defined(KO_CHECK_THREADS) || !defined(NDEBUG)
    if (!onOwnThread) {
        std::fprintf(stderr, "%s reached from a thread not its own\n", object);
        std::abort();
    }
#endif
    (void)onOwnThread;
    (void)object;
}
