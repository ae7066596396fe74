// GVSP reception and frame hand-over of SQAPI::DeviceGige, fed by a local datagram sender: the stream
// is started against a scripted control peer, and a socket on the peer's address, port 3959, sends the
// camera's packets to the stream socket. Length and resend checks, leaders, losses, trailers, frame-id
// matching, interference, the JPEG and encoded 2-D paths, bounds on camera-given sizes, silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gvcp_fake_peer.h"
#include "gvsp_test_packets.h"
#include "largest_allocation.h"
#include "log_capture.h"
#include "qz_camera_features.h"
#include "udp_peer.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::DeviceGigeTestAccess;
using testutil::Frame;
using testutil::ImageLeader;
using testutil::ImageLeaderFields;

constexpr uint32_t kSizeRegister = 0x0D04;
constexpr uint32_t kMono12 = 0x01100005;
constexpr size_t kPerPacket = 1500 - 28 - 20;  // answer 1500: 1472-byte datagrams, 20-byte headers

class GigeStreamTest : public ::testing::Test {
 protected:
  GigeStreamTest() : device(0, 0) {}

  // Starts the stream in trigger mode (no first-frame wait) with the given features cached.
  void Start(std::map<int, unsigned int> features, uint32_t size_answer = 1500) {
    ASSERT_TRUE(peer.ok());
    peer.SetFixedRead(kSizeRegister, size_answer);
    ASSERT_TRUE(Access::Connect(device, peer.ip(), testutil::GvcpFakePeer::kPort));
    Access::SetOpened(device, true);
    Access::Info(device).localip = "127.0.0.1";
    Access::Info(device).remoteip = peer.ip();
    features.emplace(QZ_INT_TRIGGER_MODE, 1);
    features.emplace(QZ_INT_3D_FPS, 1);  // frame waits of about a second
    features.emplace(QZ_INT_RGB_FPS, 1);
    device.init_params_list(features);
    ASSERT_EQ(device.start_stream(), QZ_SUCCESS);
    camera = std::make_unique<testutil::UdpPeer>(peer.ip(), 3959);
    ASSERT_TRUE(camera->bound());
    port = static_cast<uint16_t>(Access::Info(device).recv_stream_port[0]);
  }
  void TearDown() override {
    device.stop_stream();
    Access::SetOpened(device, false);
  }

  void Send(const std::vector<std::string>& datagrams) {
    for (const std::string& d : datagrams) ASSERT_TRUE(camera->SendTo("127.0.0.1", port, d));
  }
  // Waits for the n-th published frame of a type.
  bool Published(int type, uint64_t n) { return Access::WaitPublished(device, type, n, 3s); }
  // An amplitude frame after the datagrams under test: once it is published, they have all been handled.
  void SendMarker(uint64_t block) {
    ImageLeaderFields f;
    f.image_type = 2;
    f.width = 8;
    f.height = 2;
    Send(Frame(ImageLeader(block, f), block, std::string(32, 'm'), 1, kPerPacket));
    ASSERT_TRUE(Published(2, ++markers));
  }

  testutil::LogCapture log;
  testutil::GvcpFakePeer peer;
  SQAPI::DeviceGige device;
  std::unique_ptr<testutil::UdpPeer> camera;
  uint16_t port = 0;
  uint64_t markers = 0;
};

// The 640 x 480 Mono12 depth frame of the checks: 424 payloads of 1452 bytes (the last shorter).
std::vector<std::string> DepthFrame(uint64_t block, uint32_t frameid, ImageLeaderFields f = {}) {
  f.frameid = frameid;
  return Frame(ImageLeader(block, f), block, testutil::Pattern16(640, 480, frameid, 0x0FFF), 1, kPerPacket);
}

std::vector<std::string> Without(std::vector<std::string> d, const std::vector<size_t>& packets) {
  for (auto it = packets.rbegin(); it != packets.rend(); ++it) d.erase(d.begin() + static_cast<long>(*it));
  return d;
}

TEST_F(GigeStreamTest, ProgramsTheChannelWithTheAnsweredPacketSize) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}});
  EXPECT_TRUE(log.Has('I', " set_start_param recv_ip:127.0.0.1 recv_port:" + std::to_string(port) +
                               " set recv_size:9000 response recv_size:1500"));
  EXPECT_EQ(Access::Receiver(device).gvsp_real_data_size_, 1472);
  EXPECT_EQ(peer.Register(0x0D18), 0x7F000001u);
  EXPECT_EQ(peer.Register(0x0D00), port);
  EXPECT_EQ(peer.Register(0x10000000), 1u);
}

// An answer no camera can mean leaves the size asked for; a leader of 4 GiB allocates nothing of it.
TEST_F(GigeStreamTest, RefusesAPacketSizeAnswerAndAHugeLeader) {
  Start({{QZ_BOOL_ENABLE_2D_STREAM, 1}}, 48);
  EXPECT_TRUE(log.Has('W', " set_start_param response recv_size:48 out of range"));
  EXPECT_EQ(Access::Receiver(device).gvsp_real_data_size_, 9000 - 28);
  Access::SetEncodeType(device, 4);
  testutil::ResetLargestAllocation();
  Send({testutil::JpegLeader(1, 0x100000000ull, 1), testutil::GvspHeader(3, 1, 1) + std::string(1000, 'x'),
        testutil::Trailer(1, 2, 6)});
  SendMarker(2);
  EXPECT_LE(testutil::LargestAllocation(), 3u * 1920 * 1080);
  EXPECT_TRUE(log.Has('E', "leader data size too large, drop frame, size:4294967296"));
  EXPECT_EQ(Access::Receiver(device).ring(4), nullptr);
}

TEST_F(GigeStreamTest, RefusesShortAndResentDatagramsAndAJpegOfTheWrongEncodeType) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_2D_STREAM, 1}});
  Access::SetEncodeType(device, 1);
  Send({std::string(7, '\0')});
  Send({testutil::GvspHeader(3, 5, 7, 0x0100) + std::string(100, 'r')});
  Send(Frame(testutil::JpegLeader(9, 600, 3), 9, std::string(600, 'j'), 6, kPerPacket));
  SendMarker(10);
  EXPECT_TRUE(log.Has('E', "deal_gvsp_data  pdata len error, len:7"));
  EXPECT_TRUE(log.Has('I', " recv resend packet, block_id:5 cur_packet_id:7"));
  EXPECT_TRUE(log.Has('E', " recv resend packet, but need_resend_imgdata is nullptr"));
  EXPECT_TRUE(log.Has('E', " payload_type not match rgb_enc_type"));
  EXPECT_EQ(Access::Receiver(device).ring(1), nullptr);
  EXPECT_EQ(Access::Receiver(device).ring(4), nullptr);
  // Longer than the packet size: refused too.
  SQAPI::GvspRecvState state;
  Access::Receiver(device).deal_gvsp_data(state, std::string(1473, '\0').data(), 1473);
  EXPECT_TRUE(log.Has('D', " pdata len error, len:1473"));
}

// Depth frames with losses, repeats and wrong trailers, and a 4:2:0 2-D frame.
struct AssemblyCase {
  const char* name;
  std::function<std::vector<std::string>(std::vector<std::string>)> change;
  bool published;
  std::function<void(const std::string& got, const std::string& sent)> check;
};

class GigeStreamAssembly : public GigeStreamTest, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(GigeStreamAssembly, DepthFrame) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_3D_AMP_STREAM, 1}});
  const std::vector<std::string> frame = DepthFrame(1, 8);
  ASSERT_EQ(frame.size(), 426u);
  Send(GetParam().change(frame));
  SendMarker(2);
  SQAPI::Data d;
  if (!GetParam().published) {
    EXPECT_EQ(Access::WaitPublished(device, 1, 1, 0ms), false);
    EXPECT_EQ(device.get_one_frame(1000), QZ_E_TIME_OUT);
    return;
  }
  ASSERT_TRUE(Published(1, 1));
  ASSERT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  ASSERT_TRUE(device.get_img_data_ex(1, d));
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 480u);
  EXPECT_EQ(d.frameid, 8u);
  EXPECT_EQ(d.pixel_format, kMono12);
  EXPECT_EQ(d.sensor_time, 100000005u);
  GetParam().check(std::string(reinterpret_cast<const char*>(d.buffer.get()), d.buf_size),
                   testutil::Pattern16(640, 480, 8, 0x0FFF));
}

const AssemblyCase kAssemblyCases[] = {
    {"Whole", [](std::vector<std::string> d) { return d; }, true,
     [](const std::string& got, const std::string& sent) { EXPECT_TRUE(got == sent); }},
    {"ThreeLostZeroFilled", [](std::vector<std::string> d) { return Without(d, {10, 20, 30}); }, true,
     [](const std::string& got, const std::string& sent) {
       std::string expected = sent;
       for (size_t k : {9, 19, 29}) std::memset(&expected[k * kPerPacket], 0, kPerPacket);
       EXPECT_TRUE(got == expected);
     }},
    {"LastPayloadLostZeroFilledToTheEnd", [](std::vector<std::string> d) { return Without(d, {424}); }, true,
     [](const std::string& got, const std::string& sent) {
       std::string expected = sent;
       std::memset(&expected[423 * kPerPacket], 0, sent.size() - 423 * kPerPacket);
       EXPECT_TRUE(got == expected);
     }},
    {"SixLostNotPublished", [](std::vector<std::string> d) { return Without(d, {3, 5, 7, 9, 11, 13}); }, false, nullptr},
    {"RepeatedPacketChangesNothing",
     [](std::vector<std::string> d) {
       std::string again = d[3];
       again.replace(20, 4, "XXXX");
       d.insert(d.begin() + 5, again);
       return d;
     },
     true, [](const std::string& got, const std::string& sent) { EXPECT_TRUE(got == sent); }},
    // Overtaken on the link, not lost: the first payload before its leader, a payload after its
    // successor, the last payload after the trailer.
    {"OvertakenPacketsAreKept",
     [](std::vector<std::string> d) {
       for (size_t first : {0, 10, 424}) std::swap(d[first], d[first + 1]);
       return d;
     },
     true, [](const std::string& got, const std::string& sent) { EXPECT_TRUE(got == sent); }},
    {"ThreeLostOneOvertakenZeroFillsTheLostOnly",
     [](std::vector<std::string> d) {
       std::swap(d[200], d[201]);
       return Without(d, {10, 20, 424});
     },
     true,
     [](const std::string& got, const std::string& sent) {
       std::string expected = sent;
       for (size_t k : {9, 19}) std::memset(&expected[k * kPerPacket], 0, kPerPacket);
       std::memset(&expected[423 * kPerPacket], 0, sent.size() - 423 * kPerPacket);
       EXPECT_TRUE(got == expected);
     }},
    {"TrailerOfAnotherPayloadType",
     [](std::vector<std::string> d) {
       d.back() = testutil::Trailer(1, 425, 6);
       return d;
     },
     false, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, GigeStreamAssembly, ::testing::ValuesIn(kAssemblyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GigeStreamTest, CountsAFrameWhoseTrailerDoesNotMatch) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}});
  std::vector<std::string> frame = DepthFrame(1, 8);
  frame.back() = testutil::Trailer(1, 425, 6);
  Send(frame);
  SendMarker(2);
  EXPECT_EQ(device.get_frame_loss_count(1), 1);
  EXPECT_TRUE(log.Has('E', " end packet error...when recv PACK_END, block_id:1 cur_block_id:1 payload_type:1 "
                           "end_payload_type:6"));
}

TEST_F(GigeStreamTest, TwoDFrameWithOneLostPacketIsNeverPublishedAnd420FrameIsFiledAsTwoD) {
  Start({{QZ_BOOL_ENABLE_2D_STREAM, 1}});
  ImageLeaderFields f;
  f.image_type = 4;
  f.pixel_format = 0x01080001;
  f.width = 64;
  f.height = 48;
  Send(Without(Frame(ImageLeader(1, f), 1, std::string(64 * 48, 'g'), 1, kPerPacket), {2}));
  f.image_type = 14;
  f.width = 640;
  f.height = 480;
  f.frameid = 2;
  Send(Frame(ImageLeader(2, f), 2, std::string(640 * 720, 'y'), 1, kPerPacket));
  ASSERT_TRUE(Published(4, 1));
  ASSERT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  SQAPI::Data d;
  ASSERT_TRUE(device.get_img_data_ex(4, d));
  EXPECT_EQ(d.frameid, 2u);
  EXPECT_EQ(d.height, 720u);
  EXPECT_EQ(d.buf_size, 460800u);
  // Taken once: the second take fails until the next hand-over.
  log.Mark();
  EXPECT_FALSE(device.get_img_data_ex(4, d));
  EXPECT_TRUE(log.Has('I', "is_new_data: 0"));
  EXPECT_TRUE(log.Has('I', "get_img_data_ex failed"));
}

ImageLeaderFields Small(uint16_t type, uint32_t frameid, uint32_t interference = 0) {
  ImageLeaderFields f;
  f.image_type = type;
  f.width = 16;
  f.height = 4;
  f.frameid = frameid;
  f.interference = interference;
  return f;
}
std::vector<std::string> SmallFrame(uint64_t block, const ImageLeaderFields& f) {
  return Frame(ImageLeader(block, f), block, testutil::Pattern16(f.width, f.height, f.frameid, 0xFFFF), 1, kPerPacket);
}

TEST_F(GigeStreamTest, SyncModeMatchesTheAmplitudeFrameToTheDepthFrameId) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_3D_AMP_STREAM, 1}});
  ASSERT_TRUE(device.enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 1));
  Send(SmallFrame(1, Small(2, 8)));
  Send(SmallFrame(2, Small(2, 9)));
  Send(SmallFrame(3, Small(1, 8)));
  ASSERT_TRUE(Published(1, 1));
  ASSERT_TRUE(Published(2, 2));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  SQAPI::Data depth, amp;
  ASSERT_TRUE(device.get_img_data_ex(1, depth));
  ASSERT_TRUE(device.get_img_data_ex(2, amp));
  EXPECT_EQ(depth.frameid, 8u);
  EXPECT_EQ(amp.frameid, 8u);
  EXPECT_TRUE(log.Has('I', " found matched frame_id in recv buff, frameid:8"));
}

// A slot that a new frame is refilling keeps the id of the frame it held: the scan must pass it by.
TEST_F(GigeStreamTest, FrameIdScanSkipsASlotBeingRefilled) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_3D_AMP_STREAM, 1}});
  ASSERT_TRUE(device.enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 1));
  uint64_t block = 1;
  for (uint32_t id : {8u, 3u, 4u, 5u, 6u}) Send(SmallFrame(block++, Small(2, id)));
  ASSERT_TRUE(Published(2, 5));
  std::vector<std::string> partial = SmallFrame(block++, Small(2, 20));
  partial.resize(2);  // leader and first payload into the slot of frame 8
  Send(partial);
  Send(SmallFrame(block++, Small(1, 8)));
  ASSERT_TRUE(Published(1, 1));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  SQAPI::Data amp;
  ASSERT_TRUE(device.get_img_data_ex(2, amp));
  EXPECT_EQ(amp.frameid, 6u);
  EXPECT_TRUE(log.Has('I', " found no matched frame_id:8 use:6"));
}

TEST_F(GigeStreamTest, SilentTwoDStreamFailsSyncModeOnly) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_2D_STREAM, 1}, {QZ_INT_3D_FPS, 20},
         {QZ_INT_RGB_FPS, 20}});
  Send(SmallFrame(1, Small(4, 1)));  // makes the 2-D ring; taken below so that it stays empty
  ASSERT_TRUE(Published(4, 1));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);  // free mode: the 2-D frame alone
  Send(SmallFrame(2, Small(1, 2)));
  ASSERT_TRUE(Published(1, 1));
  ASSERT_TRUE(device.enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 1));
  EXPECT_EQ(device.get_one_frame(1000), QZ_E_FRAME_ID_NOT_MATCH);
  SQAPI::Data depth;
  EXPECT_TRUE(device.get_img_data_ex(1, depth));  // handed over all the same
  Send(SmallFrame(3, Small(1, 3)));
  ASSERT_TRUE(Published(1, 2));
  ASSERT_TRUE(device.enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 0));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
}

TEST_F(GigeStreamTest, InterferenceFlagAnswers29AndHandsTheFrameOver) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}});
  Send(SmallFrame(1, Small(1, 1, 1)));
  ASSERT_TRUE(Published(1, 1));
  EXPECT_TRUE(log.Has('W', " detect multi machine interference, data maybe not correct"));
  EXPECT_EQ(device.get_one_frame(1000), QZ_E_FRAME_MULTI_MACHINE);
  SQAPI::Data depth;
  ASSERT_TRUE(device.get_img_data_ex(1, depth));
  EXPECT_EQ(depth.interference, 1u);
  for (uint32_t id = 2; id <= 5; ++id) Send(SmallFrame(id, Small(1, id)));
  ASSERT_TRUE(Published(1, 5));
  EXPECT_FALSE(log.Has('W', " multi machine interference end"));
  Send(SmallFrame(6, Small(1, 6)));
  ASSERT_TRUE(Published(1, 6));
  EXPECT_TRUE(log.Has('W', " multi machine interference end, happen 1 times"));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
}

TEST_F(GigeStreamTest, JpegEndMarkerAndSmallJpeg) {
  Start({{QZ_BOOL_ENABLE_2D_STREAM, 1}, {QZ_INT_2D_IMAGE_WIDTH, 640}, {QZ_INT_2D_IMAGE_HEIGHT, 480}});
  Access::SetEncodeType(device, 4);
  std::string jpeg(600, 'j');
  jpeg[0] = '\xFF';
  jpeg[1] = '\xD8';
  jpeg[595] = '\xFF';
  jpeg[596] = '\xD9';
  Send(Frame(testutil::JpegLeader(1, jpeg.size(), 4), 1, jpeg, 6, kPerPacket));
  ASSERT_TRUE(Published(4, 1));
  ASSERT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  SQAPI::H264Data* record = nullptr;
  ASSERT_TRUE(device.get_rgb_data(&record, false));
  EXPECT_EQ(record->data_len, 597u);  // the three bytes after FF D9 left out
  EXPECT_EQ(record->frameid, 4u);
  EXPECT_EQ(std::memcmp(record->data.get(), jpeg.data(), 597), 0);
  EXPECT_FALSE(device.get_rgb_data(&record, false));
  EXPECT_TRUE(log.Has('I', "is_new_data: 0"));
  log.Mark();
  EXPECT_FLOAT_EQ(device.get_fps(5), 1e-6f);
  EXPECT_TRUE(log.Has('E', " not support this imgtype, get_fps fialed! fpstype:5"));
}

// Encode types 1 to 3: the 2-D frame reaches get_rgb_data through the encoded frame list, and its time
// comes from the payload prefix (seconds, then nanoseconds).
TEST_F(GigeStreamTest, EncodedTwoDFrameReachesTheEncodedList) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_BOOL_ENABLE_2D_STREAM, 1}});
  ASSERT_TRUE(device.enabled_capability(QZ_BOOL_ENABLE_SYNC_FRAME, 1));
  Access::SetEncodeType(device, 1);
  std::string prefix(8, '\0');
  testutil::PutBe(prefix, 0, 42, 4);
  testutil::PutBe(prefix, 4, 7000, 4);
  const std::string h264(3000, 'h');
  // The encoded frame carries the frame id of the depth leader before it on the same channel.
  Send(SmallFrame(1, Small(1, 5)));
  Send(Frame(testutil::EncodedLeader(2, h264.size()), 2, h264, 8, kPerPacket - 8, prefix));
  ASSERT_TRUE(Published(4, 1));
  ASSERT_TRUE(Published(1, 1));
  EXPECT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  EXPECT_EQ(Access::EncodedFrames(device), 1u);
  SQAPI::H264Data* record = nullptr;
  ASSERT_TRUE(device.get_rgb_data(&record, false));
  EXPECT_EQ(record->data_len, 3000u);
  EXPECT_EQ(record->sensor_time, 42000007u);
  EXPECT_EQ(std::memcmp(record->data.get(), h264.data(), h264.size()), 0);
  EXPECT_FALSE(device.get_rgb_data(&record, false));
}

// A stream that delivers nothing within its budget is reported; the pointer take; stop empties the rings.
TEST_F(GigeStreamTest, TimeOutIsReportedAndStopEmptiesTheRings) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}, {QZ_INT_3D_FPS, 20}, {QZ_INT_RGB_FPS, 20}});
  struct Report {
    int type = 0;
    int state = 0;
  } report;
  device.set_stream_error_cb([](int type, int state, void* user) { *static_cast<Report*>(user) = {type, state}; },
                             &report);
  Send(SmallFrame(1, Small(1, 1)));
  ASSERT_TRUE(Published(1, 1));
  ASSERT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
  uint8_t* data = nullptr;
  int w = 0, h = 0;
  uint32_t format = 0;
  uint16_t payload = 0;
  ASSERT_TRUE(device.get_img_data(&data, w, h, 1, format, payload));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 128), testutil::Pattern16(16, 4, 1, 0xFFFF));
  EXPECT_FALSE(device.get_img_data(&data, w, h, 1, format, payload));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(device.get_one_frame(1000), QZ_E_TIME_OUT);
  EXPECT_EQ(report.type, 1);
  EXPECT_EQ(report.state, QZ_E_TIME_OUT);
  device.stop_stream();
  SQAPI::TImgData* ring = Access::Receiver(device).ring(1);
  ASSERT_NE(ring, nullptr);
  EXPECT_FLOAT_EQ(ring->fps, 1e-6f);
  for (const SQAPI::Data& slot : ring->data) EXPECT_FALSE(slot.buffer);
  EXPECT_EQ(peer.Register(0x10000000), 0u);
}

// A stream enable written 0 clears its ring while the receive thread may be filling it.
TEST_F(GigeStreamTest, ClearingARingWhileItIsFilledIsSafe) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}});
  Send(SmallFrame(1, Small(1, 1)));
  ASSERT_TRUE(Published(1, 1));
  SQAPI::TImgData* ring = Access::Receiver(device).ring(1);
  std::thread sender([&] {
    for (uint32_t id = 2; id < 1000; ++id) Send(SmallFrame(id, Small(1, id)));
  });
  for (int i = 0; i < 1000; ++i) SQAPI::clear_imgdata(ring);
  sender.join();
  Send(SmallFrame(1000, Small(1, 1000)));
  SendMarker(1001);
  // The frames still waiting come oldest first, the last one sent at the end.
  uint32_t last = 0;
  for (int take = 0; take < SQAPI::kRingSlots && last != 1000u; ++take) {
    ASSERT_EQ(device.get_one_frame(1000), QZ_SUCCESS);
    SQAPI::Data d;
    ASSERT_TRUE(device.get_img_data_ex(1, d));
    EXPECT_GT(d.frameid, last);
    last = d.frameid;
  }
  EXPECT_EQ(last, 1000u);
}

// 31 empty receive waits in a row (limit 10) ask for a heartbeat; in trigger mode the count restarts.
TEST_F(GigeStreamTest, SilenceAsksTheHeartbeat) {
  Start({{QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1}});
  device.stop_stream();
  Access::SetStarted(device, true);
  SQAPI::GvspReceiver& r = Access::Receiver(device);
  r.is_recv_started_ = true;
  SQAPI::GvspRecvState state;
  int len = 0;
  for (int i = 0; i < 30; ++i) r.deal_gvsp_data(state, nullptr, len);
  EXPECT_FALSE(Access::HeartCheckNow(device));
  r.deal_gvsp_data(state, nullptr, len);
  EXPECT_TRUE(Access::HeartCheckNow(device));
  EXPECT_TRUE(log.Has('W', "deal_gvsp_data  not recv stream data, current trigger mode::1"));
  EXPECT_EQ(r.no_data_count_, 0);
  Access::SetStarted(device, false);
  r.is_recv_started_ = false;
}

}  // namespace
