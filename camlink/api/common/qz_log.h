// The SDK log: every line goes to the easylogging++ logger "libqzcamera" (library namespace qzel).
#pragma once

#ifndef ELPP_THREAD_SAFE
#define ELPP_THREAD_SAFE
#endif
#ifndef ELPP_DEFAULT_LOGGER
#define ELPP_DEFAULT_LOGGER "libqzcamera"
#endif
#ifndef ELPP_NO_DEFAULT_LOG_FILE
#define ELPP_NO_DEFAULT_LOG_FILE
#endif
#ifndef ELPP_DISABLE_DEFAULT_CRASH_HANDLING
#define ELPP_DISABLE_DEFAULT_CRASH_HANDLING
#endif
#ifndef ELPP_NO_CHECK_MACROS
#define ELPP_NO_CHECK_MACROS
#endif
#ifndef ELPP_STL_LOGGING
#define ELPP_STL_LOGGING
#endif

// The library's namespace is renamed so that a host application with its own easylogging++ does not clash.
#define el qzel
#include <easylogging++.h>

#define QZ_LOGGER_ID "libqzcamera"

// Pieces are streamed without separators: every blank belongs to the texts.
#define QZLOG(LEVEL) CLOG(LEVEL, QZ_LOGGER_ID)
#define QZLOG_EVERY_N(n, LEVEL) CLOG_EVERY_N(n, LEVEL, QZ_LOGGER_ID)
#define QZLOG_N_TIMES(n, LEVEL) CLOG_N_TIMES(n, LEVEL, QZ_LOGGER_ID)
