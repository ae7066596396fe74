/*
 * Checks the byte layouts that file_msg encodes and decodes for file transfer records: a begin
 * record, a file head, a data head, an end record and an answer. Each test builds its bytes by
 * hand or with an encoder and compares them field by field, so a change to a field's width, order
 * or byte order shows here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "socket_tcp_msg.h"

namespace {

TEST(FileMessages, BeginIsLittleEndianWithThePaddedDigest) {
  file_msg::FileHead m;
  m.reqid = 0x01020304;
  m.type = file_msg::kTypeDownload;
  m.index = 5;
  m.file_type = 23;
  m.file_length = 0x0000000A0B0C0D0EULL;
  m.md5 = "ab";
  const auto out = file_msg::EncodeBegin(m);
  // Only the first 28 bytes are compared: four little-endian 32-bit words, the 64-bit length with
  // its low byte first, then md5 copied and padded with zeros.
  const std::vector<uint8_t> head(out.begin(), out.begin() + 28);
  EXPECT_EQ(head, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 6, 0, 0, 0, 5, 0, 0, 0, 23, 0, 0, 0, 0x0E, 0x0D,
                                        0x0C, 0x0B, 0x0A, 0, 0, 0, 'a', 'b', 0, 0}));
}

TEST(FileMessages, HeadCarriesTheHighLengthWordFirst) {
  std::vector<uint8_t> bytes(file_msg::kHeadSize, 0);
  // Bytes 16 to 19 hold 1 and bytes 20 to 23 hold 2, and file_length comes out as
  // 0x0000000100000002, so the first word is the high half.
  const uint8_t fields[24] = {7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0};
  std::copy(fields, fields + sizeof fields, bytes.begin());
  bytes[24] = 'f';
  bytes[25] = '0';
  file_msg::FileHead m;
  ASSERT_TRUE(file_msg::DecodeHead(bytes.data(), bytes.size(), m));
  EXPECT_EQ(m.reqid, 7u);
  EXPECT_EQ(m.index, 1u);
  EXPECT_EQ(m.file_type, 9u);
  EXPECT_EQ(m.file_length, 0x0000000100000002ULL);
  EXPECT_EQ(m.md5, "f0");
}

TEST(FileMessages, ShortRecordsAreRefusedAndLeaveTheRecord) {
  const std::vector<uint8_t> bytes(file_msg::kHeadSize, 0x11);
  file_msg::FileHead head;
  head.reqid = 42;
  // A length one short of the record, or a null pointer, gives false and leaves every field as it
  // was, seen through the 42 stored beforehand.
  EXPECT_FALSE(file_msg::DecodeHead(bytes.data(), file_msg::kHeadSize - 1, head));
  EXPECT_FALSE(file_msg::DecodeHead(nullptr, file_msg::kHeadSize, head));
  EXPECT_EQ(head.reqid, 42u);

  file_msg::DataHead data;
  data.len = 42;
  EXPECT_FALSE(file_msg::DecodeDataHead(bytes.data(), file_msg::kDataHeadSize - 1, data));
  EXPECT_FALSE(file_msg::DecodeDataHead(nullptr, file_msg::kDataHeadSize, data));
  EXPECT_EQ(data.len, 42u);
  ASSERT_TRUE(file_msg::DecodeDataHead(bytes.data(), file_msg::kDataHeadSize, data));
  EXPECT_EQ(data.len, 0x11111111u);
}

TEST(FileMessages, ShortAnswerDecodesAsFarAsItGoes) {
  const auto full = file_msg::EncodeRsp({3, file_msg::kTypeEnd, 4, -2});
  const std::string bytes(full.begin(), full.end());
  file_msg::Rsp rsp;
  ASSERT_TRUE(file_msg::DecodeRsp(bytes, rsp));
  EXPECT_EQ(rsp.reqid, 3u);
  EXPECT_EQ(rsp.type, file_msg::kTypeEnd);
  EXPECT_EQ(rsp.index, 4u);
  EXPECT_EQ(rsp.errcode, -2);

  file_msg::Rsp part;
  // Six bytes cover reqid and only half of the type word, yet type reads 2: fields are filled as
  // far as the bytes reach, and the call still returns false.
  EXPECT_FALSE(file_msg::DecodeRsp(bytes.substr(0, 6), part));
  EXPECT_EQ(part.reqid, 3u);
  EXPECT_EQ(part.type, 2u);
  EXPECT_EQ(part.index, 0u);
  EXPECT_EQ(part.errcode, 0);
  // The reqid of 3 left by the partial decode becomes 0, so DecodeRsp clears the record before it
  // reads.
  EXPECT_FALSE(file_msg::DecodeRsp("", part));
  EXPECT_EQ(part.reqid, 0u);
}

TEST(FileMessages, EndAndDataHeadAreLittleEndian) {
  const auto end = file_msg::EncodeEnd(0x0A0B);
  EXPECT_EQ(std::vector<uint8_t>(end.begin(), end.end()),
            (std::vector<uint8_t>{0x0B, 0x0A, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  uint8_t out[file_msg::kDataHeadSize];
  // len 0x01000000 lands as 0, 0, 0, 1 in the last four bytes, the same little-endian order as the
  // other fields.
  file_msg::EncodeDataHead({1, file_msg::kTypeData, 2, 0x01000000}, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out),
            (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1}));
}

}  // namespace
