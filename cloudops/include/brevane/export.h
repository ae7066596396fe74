#pragma once

// Marks the symbols that Cloudops exports; everything else is built hidden.
#if defined(_WIN32)
#  if defined(BREVANE_BUILDING)
#    define BREVANE_EXPORT __declspec(dllexport)
#  else
#    define BREVANE_EXPORT __declspec(dllimport)
#  endif
#else
#  define BREVANE_EXPORT __attribute__((visibility("default")))
#endif
