#pragma once

// Marks what Palletscan exports; everything else is built hidden.
#if defined(_WIN32)
#  if defined(QZPL_BUILDING)
#    define QZPL_EXPORT __declspec(dllexport)
#  else
#    define QZPL_EXPORT __declspec(dllimport)
#  endif
#else
#  define QZPL_EXPORT __attribute__((visibility("default")))
#endif
