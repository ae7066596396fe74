/*
 * Checks the MD5 class against fixed digests and against the md5sum reference helper for one-shot
 * bytes, uneven pieces and files. It also checks the file-side results: the byte count, the zip
 * flag taken from the first four bytes, and what an unreadable path gives. Inputs come from
 * RandomBytes with fixed seeds, so every run writes the same bytes. A digest, once taken, must not
 * change with later input.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>

#include "log_test_util.h"
#include "md5.h"
#include "md5sum_ref.h"

namespace {

using testutil::Md5sumOfFile;
using testutil::TempDir;
using testutil::WriteBytes;

// Draws from a Mersenne Twister seeded with seed and keeps the low 8 bits of each draw, so one
// seed always yields the same bytes; n of 0 gives an empty string.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Hashes the bytes with a single update on a fresh MD5; the pieced and file paths below must match
// this result.
std::string DigestOf(const std::string& bytes) {
  MD5 md5;
  md5.update(bytes.data(), bytes.size());
  return md5.hexdigest();
}

TEST(MD5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    // The string constructor hashes the text itself, so file_size stays 0: it counts only bytes
    // read from a file.
    MD5 md5{std::string(c.text)};
    EXPECT_EQ(md5.hexdigest(), c.digest) << c.text;
    EXPECT_EQ(md5.hexdigest(), c.digest) << "a second call gives the same text";
    EXPECT_EQ(md5.file_size(), 0u);
  }
  // An MD5 that is never fed gives the digest of the empty input.
  EXPECT_EQ(MD5().hexdigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, BytesAndFilesAgreeWithMd5sum) {
  TempDir dir;
  // 55, 56, 63, 64 and 65 sit at the 64-byte block edge, where MD5 padding either fits in the last
  // block or needs one more; 0 and 3000000 cover the empty and the large input.
  for (size_t size : {0, 1, 55, 56, 63, 64, 65, 1023, 1024, 1025, 3000000}) {
    // The size doubles as the seed, so each size gets bytes of its own.
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    const std::string path = dir.path() + "/in_" + std::to_string(size);
    WriteBytes(path, bytes);
    const std::string reference = Md5sumOfFile(path);
    ASSERT_EQ(reference.size(), 32u);

    EXPECT_EQ(DigestOf(bytes), reference) << size;
    // Fed in uneven pieces, so every buffer fill level is crossed.
    MD5 pieces;
    // step runs 1, 2, … 70 and then wraps to 1, so at goes 0, 1, 3, 6, 10 …; min trims the last
    // piece to what is left.
    for (size_t at = 0, step = 1; at < size; at += step, step = step % 70 + 1) {
      pieces.update_bytes(reinterpret_cast<const unsigned char*>(bytes.data()) + at, std::min(step, size - at));
    }
    EXPECT_EQ(pieces.hexdigest(), reference) << size;

    // kFile makes the string a path to read rather than text to hash.
    MD5 file(path, MD5::Input::kFile);
    EXPECT_EQ(file.hexdigest(), reference) << size;
    EXPECT_EQ(file.file_size(), size);
    EXPECT_FALSE(file.is_zip());
  }
}

TEST(MD5, ZipFlagFromTheFirstFourBytes) {
  TempDir dir;
  const struct {
    std::string content;
    bool zip;
  } cases[] = {
      {std::string("PK\x03", 3), false},
      {std::string("PK\x03\x04", 4), true},
      {std::string("PK\x03\x04", 4) + RandomBytes(5000, 1), true},
      {std::string("PK\x05\x06", 4), false},
      {"xPK\x03\x04", false},
  };
  // Every case overwrites the same path. Three bytes are too few to flag, the end-of-directory
  // signature does not count, and the signature counts only at offset 0.
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/f";
    WriteBytes(path, c.content);
    MD5 md5(path, MD5::Input::kFile);
    EXPECT_EQ(md5.is_zip(), c.zip) << c.content.size();
    EXPECT_EQ(md5.file_size(), c.content.size());
  }
}

TEST(MD5, RealZipArchiveIsRecognised) {
  TempDir dir;
  const std::string path = dir.path() + "/firmware.zip";
  int err = 0;
  // ZIP_CREATE with ZIP_TRUNCATE starts an empty archive even if the path exists; the file is
  // written at zip_close.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(archive, nullptr);
  const std::string payload = RandomBytes(10000, 7);
  // With freep 0, payload stays owned by the test and must outlive zip_close, which reads it.
  zip_source_t* source = zip_source_buffer(archive, payload.data(), payload.size(), 0);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(archive, "app/readme.bin", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);

  MD5 md5(path, MD5::Input::kFile);
  EXPECT_TRUE(md5.is_zip());
  EXPECT_EQ(md5.hexdigest(), Md5sumOfFile(path));
}

TEST(MD5, UnreadableFileFeedsNothing) {
  TempDir dir;
  // An empty path and a missing file both act as input with no bytes and no zip flag.
  for (const std::string& path : {dir.path() + "/missing", std::string()}) {
    MD5 md5(path, MD5::Input::kFile);
    EXPECT_EQ(md5.hexdigest(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5.file_size(), 0u);
    EXPECT_FALSE(md5.is_zip());
  }
}

TEST(MD5, TextDigestCoversTheBytesAsTheyAreAndLeavesTheLocale) {
  // A user locale that would decode the bytes differently; the digest must not depend on it.
  setenv("LC_ALL", "C.UTF-8", 1);
  // Snapshot of LC_CTYPE, compared at the end to show MD5 leaves the process locale as it found
  // it.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const std::string texts[] = {
      "plain ascii",
      "\xe5\x9c\xb0\xe5\x9b\xbe",                 // UTF-8
      "\xb5\xd8\xcd\xbc",                         // GBK, not UTF-8
      std::string("nul\0inside\xff", 11),
  };
  for (const std::string& t : texts) {
    // The text constructor and update_text must hash the raw bytes, an embedded NUL and 0xff
    // included, exactly as update does.
    EXPECT_EQ(MD5(t).hexdigest(), DigestOf(t));
    MD5 fed;
    fed.update_text(t);
    EXPECT_EQ(fed.hexdigest(), DigestOf(t));
  }
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
  unsetenv("LC_ALL");
}

TEST(MD5, InputAfterTheDigestIsIgnored) {
  MD5 md5(std::string("abc"));
  const std::string first = md5.hexdigest();
  // Input after hexdigest has no effect, so the second call repeats the first.
  md5.update("more", 4);
  EXPECT_EQ(md5.hexdigest(), first);
  // The hex text uses digits and lowercase letters only.
  for (char c : first) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace
