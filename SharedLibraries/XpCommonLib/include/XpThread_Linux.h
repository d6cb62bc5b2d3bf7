#pragma once

#include <pthread.h>
#include <sys/types.h>

// Native handles behind the portable thread and lock types.
using XpNativeThreadID = pthread_t;
using XpNativeProcessID = pid_t;
using XpNativeMutex = pthread_mutex_t;
using XpNativeCondition = pthread_cond_t;
