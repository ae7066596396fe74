// Text features of the second family (the version, the 64-byte texts, the 3072-byte JSON texts) and
// the 64-byte user area.
#include <cstring>
#include <vector>

#include "feature_names.h"
#include "interface_varrik.h"
#include "qz_log.h"
#include "varrik_ids.h"

namespace SQAPI {

namespace {

// A 64-byte block holds at most 63 characters of text plus its terminator.
constexpr long kShortTextBytes = 64;
// A 3072-byte block holds at most 3071 bytes of JSON plus its terminator.
constexpr long kJsonTextBytes = 3072;

}  // namespace

// The returned pointer points into object storage (device_info_, quality_sign_,
// algor_version_text_ or m_filter_file), which the next read of that id overwrites.
QZ_STATE InterfaceVarrik::GetStringValue(int id, char** value) {
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  char* scratch = nullptr;
  char*& out = value != nullptr ? *value : scratch;
  // check runs before the switch, so even the version, which is not read from the camera, can fail
  // here.
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  switch (id) {
    case varrik::kVersionId:
      out = &device_info_.firmware_ver[0];
      return QZ_SUCCESS;
    case varrik::kFilterParamsId:
    case varrik::kFilterInnerId:
      return GetStringValue_3072(id, &out);
    case varrik::kAlgorithmVersionId:
    case varrik::kQualitySignId: {
      // The extra zeroed byte ends the text even when all 64 bytes from the camera are non-zero.
      char block[kShortTextBytes + 1] = {0};
      r = GetValueExchange(id, block, kShortTextBytes);
      if (r != QZ_SUCCESS) return r;
      if (id == varrik::kQualitySignId) {
        // Kept whole: the user area is 64 raw bytes (a zero byte among them ends only the text view).
        std::memcpy(quality_sign_.data(), block, kShortTextBytes);
        quality_sign_[kShortTextBytes] = '\0';
        out = quality_sign_.data();
      } else {
        // The assignment stops at the first zero byte.
        algor_version_text_ = block;
        out = &algor_version_text_[0];
      }
      QZLOG(WARNING) << channel_.log_prefix << "Get " << FeatureText(id) << " " << out;
      return QZ_SUCCESS;
    }
    default: {
      const std::string text = std::string("Not Support Get ") + FeatureText(id);
      SetLastError(text);
      QZLOG(WARNING) << channel_.log_prefix << text;
      return QZ_E_NOT_SUPPORT;
    }
  }
}

QZ_STATE InterfaceVarrik::SetStringValue(int id, const char* value) {
  QZLOG(INFO) << channel_.log_prefix << "Set " << FeatureText(id);
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  QZ_STATE r = check(id, true);
  if (r != QZ_SUCCESS) {
    varrik::PauseAfterFailure();
    return r;
  }
  // The null check comes after check, so a failing check is reported first.
  if (value == nullptr) {
    QZLOG(ERROR) << channel_.log_prefix << FeatureText(id) << " input value is NULL";
    return QZ_E_INPUT_ILLEGAL;
  }
  switch (id) {
    case varrik::kFirmwareNameId:
      return FirmwareUpgrade(value);
    case varrik::kFilterParamsId:
    case varrik::kFilterInnerId:
      return SetStringValue_3072(id, value);
    case varrik::kCameraIdId:
    case varrik::kQualitySignId: {
      const size_t length = std::strlen(value);
      // The block keeps a terminator: a text of 64 bytes or more does not fit.
      if (length >= static_cast<size_t>(kShortTextBytes)) {
        const std::string text = std::string(FeatureText(id)) + " text of " + std::to_string(length) +
                                 " bytes does not fit its " + std::to_string(kShortTextBytes) + "-byte block";
        SetLastError(text);
        QZLOG(ERROR) << channel_.log_prefix << text;
        return QZ_E_INPUT_ILLEGAL;
      }
      // The rest of the block stays zero-padded up to 64 bytes.
      char block[kShortTextBytes] = {0};
      std::memcpy(block, value, length);
      return SetValueExchange(id, block, kShortTextBytes);
    }
    default:
      QZLOG(WARNING) << channel_.log_prefix << " not support this cmd:" << FeatureText(id);
      return QZ_E_NOT_SUPPORT;
  }
}

// Both ids overwrite m_filter_file, the same cached text that SetFilterValue edits. value may be
// null.
QZ_STATE InterfaceVarrik::GetStringValue_3072(int id, char** value) {
  std::vector<char> block(kJsonTextBytes + 1, 0);
  const QZ_STATE r = GetValueExchange(id, block.data(), kJsonTextBytes);
  if (r != QZ_SUCCESS) return r;
  std::lock_guard<std::mutex> lock(filter_mutex_);
  // The copy stops at the first zero byte; the block's extra byte guarantees there is one.
  m_filter_file = block.data();
  if (value != nullptr) *value = &m_filter_file[0];
  QZLOG(INFO) << channel_.log_prefix << "Get " << FeatureText(id) << " " << m_filter_file;
  return QZ_SUCCESS;
}

// This method does not update m_filter_file; SetFilterValue stores the text only after this
// returns success.
QZ_STATE InterfaceVarrik::SetStringValue_3072(int id, const std::string& text) {
  if (text.size() >= static_cast<size_t>(kJsonTextBytes)) {
    const std::string error = std::string(FeatureText(id)) + " text of " + std::to_string(text.size()) +
                              " bytes does not fit its " + std::to_string(kJsonTextBytes) + "-byte block";
    SetLastError(error);
    QZLOG(ERROR) << channel_.log_prefix << error;
    return QZ_E_INPUT_ILLEGAL;
  }
  std::vector<char> block(kJsonTextBytes, 0);
  std::memcpy(block.data(), text.data(), text.size());
  return SetValueExchange(id, block.data(), kJsonTextBytes);
}

// The bound is checked in 64 bits so start_addr + size cannot wrap: start 60 with size 4 passes,
// size 5 returns QZ_ERROR. A read hands back a pointer into quality_sign_ and leaves size
// unchanged.
QZ_STATE InterfaceVarrik::OperCustomMem(int write_or_read, unsigned start_addr, unsigned char** data,
                                        unsigned& size, bool /*user_data*/) {
  if (static_cast<uint64_t>(start_addr) + size > static_cast<uint64_t>(kShortTextBytes)) return QZ_ERROR;
  if (data == nullptr) return QZ_E_INPUT_ILLEGAL;
  std::lock_guard<std::recursive_mutex> lock(api_mutex_);
  char* text = nullptr;
  // Both directions first refresh quality_sign_ from the camera. A write is read-modify-write, so
  // bytes outside the range are kept. The recursive api_mutex_ allows this nested call.
  const QZ_STATE r = GetStringValue(varrik::kQualitySignId, &text);
  if (write_or_read == 0) {
    if (r == QZ_SUCCESS) *data = reinterpret_cast<unsigned char*>(quality_sign_.data()) + start_addr;
    return r;
  }
  if (r != QZ_SUCCESS) return r;
  // A size of 0 writes the current area back unchanged.
  if (size > 0 && *data == nullptr) return QZ_E_INPUT_ILLEGAL;
  char block[kShortTextBytes];
  std::memcpy(block, quality_sign_.data(), kShortTextBytes);
  if (size > 0) std::memcpy(block + start_addr, *data, size);
  // The area goes back as the raw 64 bytes: the text path would end it at its first zero byte.
  const QZ_STATE written = SetValueExchange(varrik::kQualitySignId, block, kShortTextBytes);
  // The cache is updated only when the camera has accepted the block.
  if (written == QZ_SUCCESS) std::memcpy(quality_sign_.data(), block, kShortTextBytes);
  return written;
}

}  // namespace SQAPI
