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

void GigeProcessing::Reset() {
  process_move_up = 0;
  std::lock_guard<std::mutex> lock(processing_mutex_);
  handle_4002_ = nullptr;
}

}  // namespace SQAPI
