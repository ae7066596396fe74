// Which processing library a run of a test program finds. One program runs once per library variant,
// told by the library path ctest gives the run: the build's library folder (the full stand-in), its
// "datafuse-nogeneric" or "datafuse-lacking" folder, or none. Each variant's ctest entries leave out
// the suites of the others (camlink/tests/CMakeLists.txt); a suite run by hand under another variant
// skips.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "qz_camera_api.h"

// Only the programs run once per variant know their library folder (camlink_test_libraries).
#ifdef QZ_TEST_LIBRARY_DIR
namespace testutil {

enum class LibraryVariant {
  kNone,       // no library is found
  kFull,       // the full stand-in
  kNoGeneric,  // the stand-in without GetIntrinsicGeneric
  kLacking,    // the stand-in without the names of QZ_TEST_LACKING_NAMES
};

inline LibraryVariant Library() {
  static const LibraryVariant variant = [] {
    const char* path = getenv("LD_LIBRARY_PATH");
    const std::string folder = path != nullptr ? path : "";
    const std::string lib = QZ_TEST_LIBRARY_DIR;
    if (folder == lib) return LibraryVariant::kFull;
    if (folder == lib + "/datafuse-nogeneric") return LibraryVariant::kNoGeneric;
    if (folder == lib + "/datafuse-lacking") return LibraryVariant::kLacking;
    return LibraryVariant::kNone;
  }();
  return variant;
}

// Whether this run finds the processing library, and what an open answers then: 0 with it, 25 without.
inline bool LibraryFound() { return Library() != LibraryVariant::kNone; }
inline QZ_STATE OpenAnswer() { return LibraryFound() ? QZ_SUCCESS : QZ_W_LOAD_DATAFUSELIB_ERROR; }

// Fixture<Base, V...>: Base whose cases run only under the variants V.
template <class Base, LibraryVariant... V>
class OnlyWith : public Base {
 protected:
  void SetUp() override {
    if (((Library() != V) && ...)) GTEST_SKIP() << "a case of another processing-library variant";
    Base::SetUp();
  }
};

}  // namespace testutil
#endif  // QZ_TEST_LIBRARY_DIR
