/*
 * Fronts the dynamically bound processing library: it reports whether the library loaded and its
 * version text, and owns the device's processing handle. handle and set_handle read and write the
 * handle under processing_mutex_. Reset and the destructor release it through ReleaseHandle and
 * null it, so the next Init call makes a fresh one.
 */
#include "gige_processing.h"

#include "datafuse_api.h"

namespace SQAPI {

bool GigeProcessing::LibraryLoaded() { return datafuse::Loaded(); }

std::string GigeProcessing::LibraryVersion() {
  if (!datafuse::GetLibVersion) return {};
  const char* text = datafuse::GetLibVersion();
  return text ? std::string(text) : std::string();
}

QZ_STATE GigeProcessing::SetUp() { return LibraryLoaded() ? QZ_SUCCESS : QZ_W_LOAD_DATAFUSELIB_ERROR; }

namespace {

void Release(void*& handle) {
  // The pointer is nulled even when ReleaseHandle is unbound, dropping the handle without a
  // library call.
  if (handle && datafuse::ReleaseHandle) datafuse::ReleaseHandle(&handle);
  handle = nullptr;
}

}  // namespace

GigeProcessing::~GigeProcessing() { Release(handle_4002_); }

void GigeProcessing::Reset() {
  // The mask is atomic, so it is cleared before the mutex is taken.
  process_move_up = 0;
  std::lock_guard<std::mutex> lock(processing_mutex_);
  // The worker threads of the previous open have ended; every later call gets a new handle.
  Release(handle_4002_);
}

void* GigeProcessing::handle() {
  std::lock_guard<std::mutex> lock(processing_mutex_);
  return handle_4002_;
}

void GigeProcessing::set_handle(void* handle) {
  std::lock_guard<std::mutex> lock(processing_mutex_);
  handle_4002_ = handle;
}

}  // namespace SQAPI
