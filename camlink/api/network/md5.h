// MD5 message digest (RFC 1321) of bytes, a text or a file, as 32 lower-case hex characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
 public:
  // What a constructor's string names.
  enum class Input { kText, kFile };

  MD5();
  // The digest of a text (kText) or of the file at a path (kFile).
  explicit MD5(const std::string& input, Input kind = Input::kText);

  void update(const void* bytes, size_t length);
  void update_bytes(const unsigned char* bytes, size_t length);
  // Feeds the text's bytes exactly as they are, so the digest matches what is sent of it.
  void update_text(const std::string& text);
  // Feeds a file in blocks of 1,024 bytes, counting them and noting a zip archive; a file that cannot
  // be opened feeds nothing.
  void update_file(const std::string& path);

  // Ends the input on first use; later calls return the same text.
  std::string hexdigest();

  // Bytes read from the file input (0 for every other input).
  uint64_t file_size() const { return file_size_; }
  // The file began with the zip signature "PK" 3 4.
  bool is_zip() const { return is_zip_; }

 private:
  static constexpr size_t kBlockSize = 64;

  void transform(const uint8_t block[kBlockSize]);
  void finalize();

  uint32_t state_[4];
  uint64_t bit_count_ = 0;
  uint8_t buffer_[kBlockSize] = {};
  uint8_t digest_[16] = {};
  bool finalized_ = false;
  uint64_t file_size_ = 0;
  bool is_zip_ = false;
};
