/*
 * Tests SocketTcp against a fake camera that FileServer runs on loopback, covering uploads through
 * SendString and SendFile, downloads through RecvFile, connection failures and the table of
 * transfer time-outs. Each test hands a handler to Serve, connects a SocketTcp with ConnectTo and
 * runs one transfer inside a block, so the client socket is destroyed before Join waits for the
 * handler. Upload handlers store every host message in an UploadRecord, and download handlers
 * follow a DownloadPlan and store the client's answers in a DownloadRecord. The checks then
 * compare those records, the return code and the lines that LogCapture caught.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fake_camera_tcp.h"
#include "largest_allocation.h"
#include "log_capture.h"
#include "md5sum_ref.h"
#include "socket_tcp.h"

namespace {

using fakecam::Conn;
using fakecam::FileServer;
using fakecam::HostMessage;
using testutil::Md5sumOf;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteBytes;

// One mebibyte, 1024 * 1024; the tests expect every full data message to be this size.
constexpr size_t kMiB = 1048576;
// Used as the connect time-out, as the transfer time-out override in ConnectTo and as the default
// RecvFile time-out.
constexpr int kTestTimeoutMs = 3000;
const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
// Written to the download target before each download, so a failed download can be seen to leave
// the file untouched.
const std::string kEarlierCopy = "earlier good copy";

// The same seed always gives the same bytes, so every case can be reproduced; the mask keeps the
// low 8 bits of each 32-bit draw.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Passing local 0 leaves the choice of local port to the system. The server is given the client
// handle and the override is applied even when the connect failed, and only then is the result
// returned.
bool ConnectTo(SocketTcp& tcp, FileServer& server) {
  int local = 0, remote = server.port();
  const bool ok = tcp.InitWithBindConn("127.0.0.1", "127.0.0.1", local, remote, kTestTimeoutMs);
  server.set_client_fd(tcp.handle());
  // Bounds the fixed time-outs of the uploads, so that a broken exchange cannot stall the test.
  tcp.OverrideTransferTimeout(kTestTimeoutMs);
  return ok;
}

// SetUp stops the test if the fake camera could not bind; each test also gets its own temporary
// folder and log capture.
class SocketTcpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }
  FileServer server_;
  TempDir dir_;
  testutil::LogCapture log_;
};

// ---------------------------------------------------------------------------------------------------
// Uploads

enum class Fault { kNone, kOtherIndex, kErrcode, kWrongId, kWrongType, kShortThenClose, kSplit, kSilent, kClose };

// closed_by_client is set when the client closed the connection instead of sending the next
// message, or when a wait for that close succeeded.
struct UploadRecord {
  std::vector<HostMessage> messages;
  bool closed_by_client = false;
};

// Answers every message as a camera does; the message numbered fault_at (0 the begin), or every message
// when fault_at is -1, gets the fault instead.
void PlayUpload(Conn& c, UploadRecord& rec, Fault fault, int fault_at) {
  // seq == 0 tells the reader which message is the first, the begin; a failed read means the
  // client closed, so it is recorded and the handler ends.
  for (int seq = 0;; ++seq) {
    HostMessage m;
    if (!c.ReadHostMessage(m, seq == 0)) {
      rec.closed_by_client = true;
      return;
    }
    rec.messages.push_back(m);
    // A fault_at of -1 applies the fault to every message; otherwise only message fault_at gets it
    // and all the others get a correct answer.
    const Fault f = (fault_at < 0 || fault_at == seq) ? fault : Fault::kNone;
    switch (f) {
      case Fault::kNone: c.Write(fakecam::Rsp(m.reqid, m.type, m.index, 0)); break;
      case Fault::kOtherIndex: c.Write(fakecam::Rsp(m.reqid, m.type, m.index + 77, 0)); break;
      case Fault::kErrcode: c.Write(fakecam::Rsp(m.reqid, m.type, m.index, 1)); break;
      case Fault::kWrongId: c.Write(fakecam::Rsp(m.reqid + 1, m.type, m.index, 0)); break;
      case Fault::kWrongType: c.Write(fakecam::Rsp(m.reqid, m.type + 1, m.index, 0)); break;
      // Only the first 8 bytes of the answer are written, and the handler then stops answering.
      case Fault::kShortThenClose: c.Write(fakecam::Rsp(m.reqid, m.type, m.index, 0).substr(0, 8)); return;
      case Fault::kSplit: c.WriteSplit(fakecam::Rsp(m.reqid, m.type, m.index, 0), {3, 9}); break;
      // No answer is sent; the handler just waits for the client to give up.
      case Fault::kSilent: rec.closed_by_client = c.WaitClientClosed(); return;
      case Fault::kClose: return;
    }
    // Message 0 is always the begin, so type 2 counts as the end only after it; once the end is
    // answered, the handler waits for the client to close.
    if (seq > 0 && m.type == 2) {
      rec.closed_by_client = c.WaitClientClosed();
      return;
    }
  }
}

// Checks that the messages are begin, data of the given sizes carrying content, end, all under one id.
void ExpectUpload(const UploadRecord& rec, const std::string& content, const std::vector<size_t>& sizes,
                  uint32_t file_type, uint32_t msg_index, uint64_t file_length) {
  // Begin and end come on top of the data messages, so a text split into two data messages gives
  // four records.
  ASSERT_EQ(rec.messages.size(), sizes.size() + 2);
  const HostMessage& begin = rec.messages.front();
  // The request id must be neither zero nor all ones.
  EXPECT_NE(begin.reqid, 0u);
  EXPECT_NE(begin.reqid, 0xFFFFFFFFu);
  EXPECT_EQ(begin.type, 0u);
  EXPECT_EQ(begin.index, msg_index);
  EXPECT_EQ(begin.file_type, file_type);
  EXPECT_EQ(begin.file_length, file_length);
  EXPECT_EQ(begin.md5, Md5sumOf(content));
  // The digest field holds the 32-character hex digest followed by 32 zero bytes.
  EXPECT_EQ(begin.md5_field, begin.md5 + std::string(32, '\0'));
  size_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const HostMessage& d = rec.messages[i + 1];
    EXPECT_EQ(d.reqid, begin.reqid);
    EXPECT_EQ(d.type, 1u);
    // Data indexes count from 0 whatever msg_index the begin carried.
    EXPECT_EQ(d.index, i);
    EXPECT_EQ(d.len, sizes[i]) << i;
    EXPECT_TRUE(d.data == content.substr(offset, sizes[i])) << "data message " << i;
    offset += sizes[i];
  }
  // Together the data messages must cover the whole content.
  EXPECT_EQ(offset, content.size());
  const HostMessage& end = rec.messages.back();
  EXPECT_EQ(end.reqid, begin.reqid);
  EXPECT_EQ(end.type, 2u);
  EXPECT_EQ(end.index, 0u);
}

// 2621440 bytes are 2.5 MiB, which gives two full messages plus 524288 bytes. Exactly 1 MiB is
// followed by an empty data message, and an empty text still sends one empty data message.
TEST_F(SocketTcpTest, SendStringGoesOutInMebibyteMessages) {
  const struct {
    size_t size;
    std::vector<size_t> messages;
  } cases[] = {
      {2621440, {kMiB, kMiB, 524288}},
      {kMiB, {kMiB, 0}},
      {0, {0}},
      {5, {5}},
  };
  for (const auto& c : cases) {
    std::string text = RandomBytes(c.size, static_cast<unsigned>(c.size));
    UploadRecord rec;
    server_.Serve([&rec](Conn& conn) { PlayUpload(conn, rec, Fault::kNone, -1); });
    {
      SocketTcp tcp;
      ASSERT_TRUE(ConnectTo(tcp, server_));
      EXPECT_EQ(tcp.SendString(text, 20), 0) << c.size;
    }
    server_.Join();
    // For strings the begin carries message index 0 and file length 0.
    ExpectUpload(rec, text, c.messages, 20, 0, 0);
    EXPECT_TRUE(rec.closed_by_client);
  }
  EXPECT_TRUE(log_.Has('W', "send long string, begin send_type:20 msg_index:0 md5val:"));
  EXPECT_TRUE(log_.Has('W', " send string success..., file_type:20 md5value:"));
}

TEST_F(SocketTcpTest, SendStringDigestCoversTheBytesSent) {
  // Not UTF-8: the digest must still be that of the bytes in the data messages.
  std::string text = "\xb5\xd8\xcd\xbc map \xff";
  UploadRecord rec;
  server_.Serve([&rec](Conn& conn) { PlayUpload(conn, rec, Fault::kNone, -1); });
  {
    SocketTcp tcp;
    ASSERT_TRUE(ConnectTo(tcp, server_));
    EXPECT_EQ(tcp.SendString(text, 21), 0);
  }
  server_.Join();
  // Seven bytes fit in a single data message.
  ExpectUpload(rec, text, {text.size()}, 21, 0, 0);
}

// Builds a real zip holding one 200000-byte entry and returns the file's bytes, or an empty string
// if the archive cannot be opened. The payload is static because libzip reads a buffer source only
// when the archive is closed, so it must outlive zip_close.
std::string MakeZip(const std::string& path) {
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (archive == nullptr) return {};
  static const std::string payload = RandomBytes(200000, 3);
  zip_source_t* source = zip_source_buffer(archive, payload.data(), payload.size(), 0);
  zip_file_add(archive, "firmware/app.bin", source, ZIP_FL_OVERWRITE);
  zip_close(archive);
  return ReadFile(path);
}

// The big file of 2 MiB plus 4321 bytes needs three messages, while the empty file gets no data
// message at all, unlike SendString. The zip goes out once as type 0 and once as type 4.
TEST_F(SocketTcpTest, SendFileUploadsTheWholeFile) {
  const std::string big = dir_.path() + "/big.bin", empty = dir_.path() + "/empty.bin", zip = dir_.path() + "/u.zip";
  WriteBytes(big, RandomBytes(2 * kMiB + 4321, 11));
  WriteBytes(empty, "");
  const std::string zip_content = MakeZip(zip);
  ASSERT_FALSE(zip_content.empty());
  const struct {
    std::string path;
    int file_type;
    int msg_index;
    std::vector<size_t> messages;
  } cases[] = {
      {big, 5, 3, {kMiB, kMiB, 4321}},
      {empty, 3, 0, {}},
      {zip, 0, 1, {zip_content.size()}},
      {zip, 4, 0, {zip_content.size()}},
  };
  for (const auto& c : cases) {
    UploadRecord rec;
    server_.Serve([&rec](Conn& conn) { PlayUpload(conn, rec, Fault::kNone, -1); });
    {
      SocketTcp tcp;
      ASSERT_TRUE(ConnectTo(tcp, server_));
      EXPECT_EQ(tcp.SendFile(c.path.c_str(), c.file_type, c.msg_index), 0) << c.path;
    }
    server_.Join();
    const std::string content = ReadFile(c.path);
    // For files, the begin announces the real file size.
    ExpectUpload(rec, content, c.messages, static_cast<uint32_t>(c.file_type), static_cast<uint32_t>(c.msg_index),
                 content.size());
  }
  EXPECT_TRUE(log_.Has('W', "send file, begin send local_file:" + big + " send_file_type:5 msg_index:3 md5val:"));
  EXPECT_TRUE(log_.Has('W', " send file success...,file_name:" + big + " file_type:5 md5value:"));
}

// For types 0, 1 and 4, a file must start with the expected header. One file here starts with
// other bytes and the other is only three bytes long; both are refused with -7 before anything is
// sent.
TEST_F(SocketTcpTest, SendFileRefusesWhatItCannotSend) {
  const std::string not_zip = dir_.path() + "/n.zip", short_zip = dir_.path() + "/s.zip";
  WriteBytes(not_zip, "PK\x05\x06 not a local file header");
  WriteBytes(short_zip, "PK\x03");
  for (int type : {0, 1, 4}) {
    for (const std::string& path : {not_zip, short_zip}) {
      log_.Mark();
      UploadRecord rec;
      server_.Serve([&rec](Conn& conn) { PlayUpload(conn, rec, Fault::kNone, -1); });
      {
        SocketTcp tcp;
        ASSERT_TRUE(ConnectTo(tcp, server_));
        EXPECT_EQ(tcp.SendFile(path.c_str(), type, 0), -7);
      }
      server_.Join();
      // The handler stored no message at all, so not even the begin went out.
      EXPECT_TRUE(rec.messages.empty()) << "nothing is sent";
      EXPECT_TRUE(log_.Has('E', "file not zip, local file:" + path + " send_file_type:" + std::to_string(type)));
    }
  }

  // A file that cannot be read is announced empty, and the upload stops after the begin's answer.
  const std::string missing = dir_.path() + "/missing.bin";
  // The missing file still sends a begin, which the camera answers, before SendFile returns -7.
  // The null path returns -1 without sending, which is why exactly one message is recorded.
  UploadRecord rec;
  server_.Serve([&rec](Conn& conn) { PlayUpload(conn, rec, Fault::kNone, -1); });
  {
    SocketTcp tcp;
    ASSERT_TRUE(ConnectTo(tcp, server_));
    EXPECT_EQ(tcp.SendFile(missing.c_str(), 3, 0), -7);
    EXPECT_EQ(tcp.SendFile(nullptr, 3, 0), -1);
  }
  server_.Join();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].file_length, 0u);
  EXPECT_EQ(rec.messages[0].md5, kEmptyMd5);
  EXPECT_TRUE(log_.Has('E', "can't open local file:" + missing));
}

// Every answer's index is off by 77 and the upload still succeeds, so the index of an answer is
// not checked.
TEST_F(SocketTcpTest, UploadAnswersAreCheckedAndReadWhole) {
  // A text of two data messages: message 0 is the begin, 1 and 2 the data, 3 the end.
  const struct {
    Fault fault;
    int at;
    int expected;
    const char* line;
  } cases[] = {
      {Fault::kOtherIndex, -1, 0, nullptr},
      {Fault::kSplit, -1, 0, nullptr},  // every answer arrives in three receives
      {Fault::kErrcode, 0, -4, "check file_msg_begin rsp error"},
      {Fault::kWrongId, 2, -4, "check file_msg_data rsp error, index:1 size:5"},
      {Fault::kWrongType, 3, -4, "check file_msg_end rsp error"},
      {Fault::kShortThenClose, 1, -4, "check file_msg_data rsp error, index:0 size:1048576"},
      {Fault::kClose, 1, -3, "tcp socket server closed"},
      {Fault::kClose, 0, -3, "send file_msg_begin error"},
  };
  // kMiB + 5 bytes give a full data message and one of 5 bytes.
  std::string text = RandomBytes(kMiB + 5, 5);
  for (const auto& c : cases) {
    log_.Mark();
    UploadRecord rec;
    server_.Serve([&rec, &c](Conn& conn) { PlayUpload(conn, rec, c.fault, c.at); });
    {
      SocketTcp tcp;
      ASSERT_TRUE(ConnectTo(tcp, server_));
      EXPECT_EQ(tcp.SendString(text, 20), c.expected) << static_cast<int>(c.fault) << " at " << c.at;
    }
    server_.Join();
    if (c.line != nullptr) {
      EXPECT_TRUE(log_.Has('E', c.line)) << log_.Since();
    }
    // Only the successful cases have a complete exchange to compare.
    if (c.expected == 0) ExpectUpload(rec, text, {kMiB, 5}, 20, 0, 0);
    // The error line names the answer's and the request's id and type, which here are the same,
    // because only the error code is wrong.
    if (c.fault == Fault::kErrcode) {
      EXPECT_TRUE(log_.Has('E', " recv rsp msg_errcode:1 msg_reqid:" + std::to_string(rec.messages[0].reqid) +
                                    " msg_type:0, not match req msg_id:" + std::to_string(rec.messages[0].reqid) +
                                    " req msg_type:0 except msg_errcode:0"))
          << log_.Since();
    }
  }
}

// The camera falls silent at the begin, or at the first data message. With the time-out overridden
// to 200 ms, the call must fail with -3 after at least 200 ms but well before 2500 ms.
TEST_F(SocketTcpTest, SilentCameraEndsAnUploadAtItsTimeOut) {
  for (int at : {0, 1}) {
    log_.Mark();
    UploadRecord rec;
    server_.Serve([&rec, at](Conn& conn) { PlayUpload(conn, rec, Fault::kSilent, at); });
    const auto start = std::chrono::steady_clock::now();
    {
      SocketTcp tcp;
      ASSERT_TRUE(ConnectTo(tcp, server_));
      // This override replaces the one that ConnectTo set.
      tcp.OverrideTransferTimeout(200);
      std::string text = "abc";
      EXPECT_EQ(tcp.SendString(text, 20), -3);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    server_.Join();
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_TRUE(rec.closed_by_client);
    EXPECT_TRUE(log_.Has('E', "recv timeout when DoRequest")) << log_.Since();
  }
}

// ---------------------------------------------------------------------------------------------------
// Downloads

struct DownloadPlan {
  std::string content;
  std::optional<std::string> md5;       // announced digest; default the content's
  std::optional<uint64_t> length;       // announced length; default the content's size
  // The id the camera uses for its head and data messages, distinct from the client's request id.
  uint32_t head_reqid = 0xA1B2C3D4;
  uint32_t head_index = 9;
  uint32_t head_type = 0;
  std::optional<uint32_t> head_file_type;  // default the requested type
  // The type of the answer to the request; 6 matches the request's own type.
  uint32_t request_rsp_type = 6;
  int32_t request_errcode = 0;
  std::vector<size_t> chunks;  // sizes of the data messages; default one message
  // Data messages are numbered from here, and the client's answers must echo these numbers.
  uint32_t first_data_index = 40;
  bool coalesce = true;  // the answer and the head in one write
  bool split = false;    // every data message in pieces, each read by a receive of its own
  int bad_at = -1;       // this data message carries the changes below
  std::optional<uint32_t> bad_reqid, bad_type, bad_len;
  bool close_after_head = false;
  bool silent_after_head_rsp = false;
};

// request stays default-built, with reqid 0, when no request arrived; last_unanswered means the
// client sent no 16-byte answer to a data message.
struct DownloadRecord {
  HostMessage request;
  std::string head_rsp;
  std::vector<std::string> data_rsps;
  bool last_unanswered = false;
};

// The camera reads the request, answers it and sends the head, then reads the 16-byte answer to
// the head. After that, each data message is written and must be answered with 16 bytes before the
// next one goes out.
void PlayDownload(Conn& c, const DownloadPlan& plan, DownloadRecord& rec) {
  if (!c.ReadHostMessage(rec.request, true)) return;
  const std::string rsp = fakecam::Rsp(rec.request.reqid, plan.request_rsp_type, rec.request.index, plan.request_errcode);
  const std::string md5 = plan.md5 ? *plan.md5 : Md5sumOf(plan.content);
  const std::string head = fakecam::Head(plan.head_reqid, plan.head_type, plan.head_index,
                                         plan.head_file_type ? *plan.head_file_type : rec.request.file_type,
                                         plan.length ? *plan.length : plan.content.size(), md5);
  if (plan.coalesce) {
    c.Write(rsp + head);
  } else {
    c.Write(rsp);
    c.Write(head);
  }
  // close_after_head ends the handler before it reads the head's answer.
  if (plan.close_after_head || !c.ReadExact(rec.head_rsp, 16)) return;
  if (plan.silent_after_head_rsp) {
    c.WaitClientClosed();
    return;
  }
  // Without chunks, the content goes out as one message; substr clips a chunk that runs past the
  // end.
  const std::vector<size_t> chunks = plan.chunks.empty() ? std::vector<size_t>{plan.content.size()} : plan.chunks;
  size_t at = 0;
  for (size_t k = 0; k < chunks.size(); ++k) {
    // The bad_* overrides apply only to data message bad_at; every other message uses the head's
    // id, type 1 and its true length.
    const bool bad = static_cast<int>(k) == plan.bad_at;
    const std::string data = plan.content.substr(at, chunks[k]);
    at += chunks[k];
    const std::string msg = fakecam::DataMessage(bad && plan.bad_reqid ? *plan.bad_reqid : plan.head_reqid,
                                                 bad && plan.bad_type ? *plan.bad_type : 1,
                                                 plan.first_data_index + static_cast<uint32_t>(k),
                                                 bad && plan.bad_len ? *plan.bad_len : static_cast<uint32_t>(data.size()),
                                                 data);
    if (plan.split) {
      c.WriteSplit(msg, {2, 12, 14, 16 + data.size() / 2});
    } else {
      c.Write(msg);
    }
    std::string answer;
    if (!c.ReadExact(answer, 16)) {
      rec.last_unanswered = true;
      return;
    }
    rec.data_rsps.push_back(answer);
  }
}

// SetUp places the earlier copy at the target, so each download starts with a file to replace.
class DownloadTest : public SocketTcpTest {
 protected:
  void SetUp() override {
    SocketTcpTest::SetUp();
    target_ = dir_.path() + "/calib.json";
    WriteBytes(target_, kEarlierCopy);
  }

  // Uses EXPECT_TRUE for the connect because gtest ASSERT macros can only be used in functions
  // returning void.
  int Download(const DownloadPlan& plan, DownloadRecord& rec, int file_type = 22, int msg_index = 0,
               int timeout_ms = kTestTimeoutMs) {
    server_.Serve([&plan, &rec](Conn& conn) { PlayDownload(conn, plan, rec); });
    int rc;
    {
      SocketTcp tcp;
      EXPECT_TRUE(ConnectTo(tcp, server_));
      // The override set by ConnectTo is replaced with 0 before the download.
      tcp.OverrideTransferTimeout(0);
      rc = tcp.RecvFile(target_.c_str(), file_type, msg_index, timeout_ms);
    }
    server_.Join();
    return rc;
  }

  // A failed download leaves the target's bytes untouched and leaves no sibling file with the
  // .part suffix.
  void ExpectEarlierCopyKept() {
    EXPECT_EQ(ReadFile(target_), kEarlierCopy);
    EXPECT_FALSE(std::filesystem::exists(target_ + ".part"));
  }

  std::string target_;
};

// The chunks 1048576 + 7 + 2097152 + 116 add up to 3 MiB + 123, the whole content; the second pass
// cuts each data message into pieces.
TEST_F(DownloadTest, JoinedAndSplitSegmentsGiveTheWholeFile) {
  const std::string content = RandomBytes(3 * kMiB + 123, 21);
  for (bool split : {false, true}) {
    DownloadPlan plan;
    plan.content = content;
    plan.chunks = {kMiB, 7, 2 * kMiB + 116};
    plan.split = split;
    DownloadRecord rec;
    EXPECT_EQ(Download(plan, rec, 23, 5), 0) << split;
    EXPECT_TRUE(ReadFile(target_) == content);
    EXPECT_FALSE(std::filesystem::exists(target_ + ".part"));

    EXPECT_NE(rec.request.reqid, 0u);
    EXPECT_EQ(rec.request.type, 6u);
    EXPECT_EQ(rec.request.index, 5u);
    EXPECT_EQ(rec.request.file_type, 23u);
    // A download request announces no length and carries an all-zero digest field.
    EXPECT_EQ(rec.request.file_length, 0u);
    EXPECT_EQ(rec.request.md5_field, std::string(64, '\0'));
    // The head's answer echoes the head's id and index with type 0 and error code 0.
    EXPECT_EQ(rec.head_rsp, fakecam::Rsp(plan.head_reqid, 0, plan.head_index, 0));
    ASSERT_EQ(rec.data_rsps.size(), 3u);
    // Each data answer echoes the head id with type 1 and indexes 40, 41 and 42.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rec.data_rsps[k], fakecam::Rsp(plan.head_reqid, 1, 40 + k, 0));
    // Restores the earlier copy for the next pass.
    WriteBytes(target_, kEarlierCopy);
  }
  EXPECT_TRUE(log_.Has('W', "receive file, begin file_msg_begin msg_type:6 file_type:23 msg_index:5"));
  EXPECT_TRUE(log_.Has('W', " receive all file data success, total_receive_len:" + std::to_string(content.size())));
}

// A head announcing 10 bytes, followed by one 15-byte message, is accepted, and all 15 bytes are
// written.
TEST_F(DownloadTest, LastMessageMayPassTheAnnouncedLength) {
  DownloadPlan plan;
  plan.content = "fifteen bytes!!";
  plan.length = 10;
  DownloadRecord rec;
  EXPECT_EQ(Download(plan, rec), 0);
  EXPECT_EQ(ReadFile(target_), plan.content);
}

// The digest is checked only after the last data message, which stays unanswered while the first
// is answered; the result is -5.
TEST_F(DownloadTest, WrongDigestKeepsTheEarlierCopyAndLeavesTheLastMessageUnanswered) {
  DownloadPlan plan;
  plan.content = RandomBytes(kMiB + 10, 4);
  plan.chunks = {kMiB, 10};
  plan.md5 = Md5sumOf("something else");
  DownloadRecord rec;
  EXPECT_EQ(Download(plan, rec), -5);
  EXPECT_EQ(rec.data_rsps.size(), 1u);
  EXPECT_TRUE(rec.last_unanswered);
  ExpectEarlierCopyKept();
  EXPECT_TRUE(log_.Has('E', "md5sum error, local sum md5 val:" + Md5sumOf(plan.content) + "  recv md5 val:" + *plan.md5))
      << log_.Since();

  // Upper-case hex is another text: compared exactly.
  plan.md5 = Md5sumOf(plan.content);
  // Upper-cases the correct hex digest, which must still be refused.
  for (char& ch : *plan.md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  DownloadRecord upper;
  EXPECT_EQ(Download(plan, upper), -5);
  ExpectEarlierCopyKept();
}

// Each case changes one part of a correct 10-byte download, sent as chunks of 6 and 4. Every case
// must fail with the expected code and log line, and leave the earlier copy in place.
TEST_F(DownloadTest, FaultsOfTheCameraKeepTheEarlierCopy) {
  const struct {
    const char* name;
    std::function<void(DownloadPlan&)> change;
    int expected;
    const char* line;
  } cases[] = {
      {"request refused", [](DownloadPlan& p) { p.request_errcode = 3; }, -4,
       " receive rsp_file_msg_head error, msg_reqid:"},
      {"request answered with another type", [](DownloadPlan& p) { p.request_rsp_type = 0; }, -4,
       ", msg_type:0, msg_errcode:0"},
      {"head of another type", [](DownloadPlan& p) { p.head_type = 1; }, -4, " receive file_msg_head error, msg_type:1"},
      {"head of another file type", [](DownloadPlan& p) { p.head_file_type = 21; }, -4, ", file_type:21, file_md5:"},
      {"head without digest", [](DownloadPlan& p) { p.md5 = ""; }, -4, " receive file_msg_head error, msg_type:0"},
      {"head announcing nothing", [](DownloadPlan& p) { p.length = 0; }, -4,
       " receive file_msg_head error, file_length:0"},
      {"camera closes after the head", [](DownloadPlan& p) { p.close_after_head = true; }, -3,
       " receive file_msg_data_head error, errcode:-3"},
      {"data of another id",
       [](DownloadPlan& p) {
         p.bad_at = 1;
         p.bad_reqid = 77;
       },
       -4, " receive file_msg_data_head error, errcode:-4 msg_reqid:77 tmp_msg_type:1 tmp_msg_len:4"},
      {"data of another type",
       [](DownloadPlan& p) {
         p.bad_at = 0;
         p.bad_type = 2;
       },
       -4, " tmp_msg_type:2"},
      {"empty data message",
       [](DownloadPlan& p) {
         p.bad_at = 0;
         p.bad_len = 0;
       },
       -4, " tmp_msg_len:0"},
  };
  // Each pass starts from a fresh plan, so only one change is in effect at a time.
  for (const auto& c : cases) {
    log_.Mark();
    DownloadPlan plan;
    plan.content = "0123456789";
    plan.chunks = {6, 4};
    c.change(plan);
    DownloadRecord rec;
    EXPECT_EQ(Download(plan, rec), c.expected) << c.name;
    ExpectEarlierCopyKept();
    EXPECT_TRUE(log_.Has('E', c.line)) << c.name << "\n" << log_.Since();
  }
}

// A data message announces 0xFFFFFFFF bytes but carries 1000. The download must fail with -3
// without any allocation above 2 MiB, so the announced length cannot be sizing the client's
// buffer.
TEST_F(DownloadTest, AnnouncedDataLengthSizesNoBuffer) {
  server_.Serve([](Conn& c) {
    HostMessage request;
    if (!c.ReadHostMessage(request, true)) return;
    c.Write(fakecam::Rsp(request.reqid, 6, request.index, 0) +
            fakecam::Head(5, 0, 0, request.file_type, 1000, Md5sumOf("x")));
    std::string head_rsp;
    if (!c.ReadExact(head_rsp, 16)) return;
    c.Write(fakecam::DataMessage(5, 1, 0, 0xFFFFFFFFu, std::string(1000, 'x')));
  });
  int rc;
  {
    SocketTcp tcp;
    ASSERT_TRUE(ConnectTo(tcp, server_));
    // Tracking starts after the connect, so only RecvFile's allocations are measured, and the
    // largest is read before Join.
    testutil::ResetLargestAllocation();
    rc = tcp.RecvFile(target_.c_str(), 22, 0, kTestTimeoutMs);
  }
  const size_t largest = testutil::LargestAllocation();
  server_.Join();
  EXPECT_EQ(rc, -3);
  EXPECT_LE(largest, 2 * kMiB);
  ExpectEarlierCopyKept();
}

// The head announces 1 << 32 bytes. If the low word came first, the length would read as 1, and
// the 100-byte message would finish the download instead of being answered and followed by -3 when
// the camera stops.
TEST_F(DownloadTest, LengthHighWordComesFirst) {
  // High word 1, low word 0: 4,294,967,296 bytes, so one small data message does not end the download.
  DownloadRecord rec;
  server_.Serve([&rec](Conn& c) {
    if (!c.ReadHostMessage(rec.request, true)) return;
    c.Write(fakecam::Rsp(rec.request.reqid, 6, 0, 0) + fakecam::Head(8, 0, 0, 22, 1ull << 32, Md5sumOf("x")));
    if (!c.ReadExact(rec.head_rsp, 16)) return;
    c.Write(fakecam::DataMessage(8, 1, 0, 100, std::string(100, 'y')));
    std::string answer;
    if (c.ReadExact(answer, 16)) rec.data_rsps.push_back(answer);
  });
  int rc;
  {
    SocketTcp tcp;
    ASSERT_TRUE(ConnectTo(tcp, server_));
    rc = tcp.RecvFile(target_.c_str(), 22, 0, kTestTimeoutMs);
  }
  server_.Join();
  EXPECT_EQ(rc, -3);
  ASSERT_EQ(rec.data_rsps.size(), 1u);
  EXPECT_EQ(rec.data_rsps[0], fakecam::Rsp(8, 1, 0, 0));
  ExpectEarlierCopyKept();
}

// After answering the head, the camera sends nothing; the download must end with -3 no sooner than
// the caller's 1000 ms.
TEST_F(DownloadTest, SilentCameraEndsTheDownloadAtTheCallersTimeOut) {
  DownloadPlan plan;
  plan.content = "abc";
  plan.silent_after_head_rsp = true;
  DownloadRecord rec;
  // Long enough that the answers before the silence arrive in time on a loaded machine.
  constexpr int kTimeoutMs = 1000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download(plan, rec, 22, 0, kTimeoutMs), -3);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs));
  EXPECT_LT(waited, std::chrono::milliseconds(10 * kTimeoutMs));
  EXPECT_TRUE(log_.Has('E', "recv timeout when RecvBuff")) << log_.Since();
  ExpectEarlierCopyKept();
}

// The types 27 and -1 are refused with -1 before any request is sent, which is why the record's
// request is still zeroed.
TEST_F(DownloadTest, BadArgumentsSendNothing) {
  for (int type : {27, -1}) {
    DownloadPlan plan;
    DownloadRecord rec;
    log_.Mark();
    EXPECT_EQ(Download(plan, rec, type), -1);
    EXPECT_EQ(rec.request.type, 0u);
    EXPECT_EQ(rec.request.reqid, 0u) << "no request reached the camera";
    EXPECT_TRUE(log_.Has('E', "recv_file_type is illegal, recv_file_type:" + std::to_string(type)));
  }
  ExpectEarlierCopyKept();

  // A folder that does not exist: the head is answered, then the local file cannot be made.
  DownloadPlan plan;
  plan.content = "abc";
  DownloadRecord rec;
  // The head is answered first, and only then does creating the local file fail, giving -7.
  target_ = dir_.path() + "/no/such/file.json";
  EXPECT_EQ(Download(plan, rec), -7);
  EXPECT_TRUE(log_.Has('E', "can't open local file:" + target_));
}

// ---------------------------------------------------------------------------------------------------
// Connection and calling order

TEST(SocketTcpConnect, PortsAreWrittenBack) {
  // The default file port, on a loopback address of its own.
  FileServer camera("127.0.0.7", 9900);
  // The test is skipped rather than failed when that address and port cannot be bound.
  if (!camera.ok()) GTEST_SKIP() << "127.0.0.7:9900 is taken on this host";
  camera.Serve([](Conn& c) { c.WaitClientClosed(); });
  // A remote port of 0 must come back as 9900, and the chosen local port must come back too.
  int local = 0, remote = 0;
  {
    SocketTcp tcp;
    EXPECT_TRUE(tcp.InitWithBindConn("127.0.0.1", "127.0.0.7", local, remote, 1000));
    EXPECT_EQ(remote, 9900);
    EXPECT_GT(local, 0);
  }
  camera.Join();
  // The port the camera saw the client connect from must equal the local port written back.
  EXPECT_EQ(camera.peer_port(), local);
}

TEST(SocketTcpConnect, FailuresAnswerFalse) {
  testutil::LogCapture log;
  // A port with nobody listening: take one from a server that is gone.
  int closed_port;
  {
    // The server is destroyed at the end of this block, so its port is left with no listener.
    FileServer gone;
    closed_port = gone.port();
  }
  const struct {
    const char* local_ip;
    const char* remote_ip;
    int remote_port;
    std::vector<std::string> lines;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", closed_port,
       {"Failed to connect to remote 127.0.0.1:" + std::to_string(closed_port) + ", errno=111 ",
        "SOCKET: Connect error, remote ip 127.0.0.1 remote port: " + std::to_string(closed_port)}},
      // An address no test puts on an interface (the emulator takes 192.0.2.x addresses over).
      {"203.0.113.1", "127.0.0.1", closed_port,
       {"bind localip failed, errno=99 ", "SOCKET: BindSock error, local ip 203.0.113.1 local port: 0"}},
      {"127.0.0.1", "not an address", closed_port, {"SOCKET: Connect error, remote ip not an address remote port:"}},
  };
  for (const auto& c : cases) {
    log.Mark();
    SocketTcp tcp;
    int local = 0, remote = c.remote_port;
    EXPECT_FALSE(tcp.InitWithBindConn(c.local_ip, c.remote_ip, local, remote, 1000)) << c.local_ip << c.remote_ip;
    // After a failed connect the handle is negative, and every transfer then returns -6 without
    // trying.
    EXPECT_LT(tcp.handle(), 0);
    for (const std::string& line : c.lines) EXPECT_TRUE(log.Has('E', line)) << line << "\n" << log.Since();
    std::string text = "x";
    EXPECT_EQ(tcp.SendString(text, 20), -6);
    EXPECT_EQ(tcp.SendFile("x", 3, 0), -6);
    EXPECT_EQ(tcp.RecvFile("x", 3, 0, 100), -6);
  }
  // An object that never connected also returns -6, and logs which operation was attempted.
  SocketTcp never_connected;
  std::string text = "x";
  EXPECT_EQ(never_connected.SendString(text, 20), -6);
  EXPECT_TRUE(log.Has('E', "socket have not create or connect before sendfile"));
  EXPECT_EQ(never_connected.RecvFile("x", 3, 0, 100), -6);
  EXPECT_TRUE(log.Has('E', "socket have not create or connect before recvfile"));
}

// Send-file type 11 and receive-file types 7, 12 and 13 get 18000000 ms. Send-file type 5 and
// send-string types 20 and 21 get 30000 ms, and the other send cases shown get 3000 ms. The other
// receive cases get the caller's value, here 8000.
TEST(SocketTcpTimeouts, ChosenByOperationAndFileType) {
  using T = SocketTcp::Transfer;
  const struct {
    T transfer;
    int file_type;
    int expected;
  } cases[] = {
      {T::kSendFile, 11, 18000000}, {T::kSendFile, 5, 30000},      {T::kSendFile, 0, 3000},
      {T::kSendFile, 20, 3000},     {T::kSendString, 20, 30000},   {T::kSendString, 21, 30000},
      {T::kSendString, 5, 3000},    {T::kRecvFile, 7, 18000000},   {T::kRecvFile, 12, 18000000},
      {T::kRecvFile, 13, 18000000}, {T::kRecvFile, 22, 8000},      {T::kRecvFile, 11, 8000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SocketTcp::TransferTimeoutMs(c.transfer, c.file_type, 8000), c.expected)
        << static_cast<int>(c.transfer) << " " << c.file_type;
  }
}

}  // namespace
