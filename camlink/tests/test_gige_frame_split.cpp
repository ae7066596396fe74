// The frame split of SQAPI::InterfaceGige on hand-made frames: the pixel unpacking and the mode-4
// payload layout as pure functions, then the four parsers on a scripted device object
// (FakeDeviceGige) that hands the frames out, and the emulated camera's frames in each 12-bit
// format. Run twice: with the processing library on the
// library path and without it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "fake_device_gige.h"
#include "frame_split_test_access.h"
#include "frames/pixel_unpack.h"
#include "gige_emulator_fixture.h"
#include "gvsp_test_packets.h"
#include "gige_interface_probe.h"
#include "jpeg_fixture.h"
#include "log_capture.h"

namespace {

using SQAPI::FrameSplitTestAccess;
using testutil::FakeDeviceFactory;
using testutil::FakeDeviceGige;
using testutil::InterfaceGigeProbe;

// Looked up once when the program starts. The tests that depend on the processing library use it
// to pick their expectation or to skip, so the same binary passes in both runs.
const bool kLibrary = testutil::LibraryFound();

// ---- Pure functions --------------------------------------------------------------------------

struct UnpackCase {
  // Used as the test's suffix by the naming lambda of the instantiation, so each must be a valid
  // and distinct test name.
  const char* name;
  uint32_t format;
  std::vector<uint8_t> in;
  std::vector<uint16_t> out;  // empty: refused
};

// The packed cases follow the formulas in MatchThePairFormulas. In Mono12Packed, 0x12 0x34 0x56
// gives 16*0x12 + 0x4 = 0x124 and 16*0x56 + 0x3 = 0x563. Mono12p takes the first byte as the low
// one: 0x12 + 256*0x4 = 0x412. An odd last pixel takes two bytes, so 0xAB 0xC7 gives 0xAB7 or
// 0x7AB. Mono12 words are little-endian: 0x88 0x13 is 5000.
const UnpackCase kUnpackCases[] = {
    {"Mono12PackedPair", SQAPI::kPixelMono12Packed, {0x12, 0x34, 0x56}, {0x124, 0x563}},
    {"Mono12pPair", SQAPI::kPixelMono12p, {0x12, 0x34, 0x56}, {0x412, 0x563}},
    {"Mono12PackedOddLast", SQAPI::kPixelMono12Packed, {0x12, 0x34, 0x56, 0xAB, 0xC7}, {0x124, 0x563, 0xAB7}},
    {"Mono12pOddLast", SQAPI::kPixelMono12p, {0x12, 0x34, 0x56, 0xAB, 0xC7}, {0x412, 0x563, 0x7AB}},
    // Words are taken as they are: 5000 and 0xFFFF stay.
    {"Mono12AboveTwelveBits", SQAPI::kPixelMono12, {0x88, 0x13, 0xFF, 0xFF, 0x01, 0x00}, {5000, 0xFFFF, 1}},
    {"Mono8Widened", SQAPI::kPixelMono8, {0, 200, 255}, {0, 200, 255}},
    {"SignedMono8AsMono8", SQAPI::kPixelMono8s, {0x80, 0x7F}, {0x80, 0x7F}},
    {"Mono16Refused", SQAPI::kPixelMono16, {1, 2, 3, 4}, {}},
};

// A parameterised fixture with nothing of its own; each UnpackCase runs as one test.
class Unpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, GivesTheValuesAndRefusesShortInput) {
  const UnpackCase& c = GetParam();
  // A refused format has no expected values, so two pixels are asked for to give the call a real
  // output size.
  const size_t pixels = c.out.empty() ? 2 : c.out.size();
  // Prefilled with 0xEEEE so a written slot can be told from an untouched one.
  std::vector<uint16_t> out(pixels, 0xEEEE);
  EXPECT_EQ(SQAPI::UnpackPixels(c.in.data(), c.in.size(), c.format, out.data(), pixels), !c.out.empty());
  if (c.out.empty()) {
    // A refused format also reports no input size.
    EXPECT_EQ(SQAPI::UnpackedInputBytes(c.format, pixels), 0u);
    return;
  }
  EXPECT_EQ(out, c.out);
  // One byte short of the pixels: refused, nothing written.
  std::vector<uint16_t> untouched(pixels, 0xEEEE);
  // The cases give exactly the bytes their pixels need, so dropping the last byte cuts the last
  // pixel. The refusal must come before any output is written, as the next check shows.
  EXPECT_FALSE(SQAPI::UnpackPixels(c.in.data(), c.in.size() - 1, c.format, untouched.data(), pixels));
  EXPECT_EQ(untouched, std::vector<uint16_t>(pixels, 0xEEEE));
}

INSTANTIATE_TEST_SUITE_P(Formats, Unpack, ::testing::ValuesIn(kUnpackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Long rows go the vector way where the processor has it: every pixel as the pair formulas give it,
// for pixel counts that end inside a step and on an odd pixel.
std::string PathName(const ::testing::TestParamInfo<SQAPI::UnpackPath>& info) {
  // Indexed by the path's integer value, which this table takes as 0 to 3 in the order kScalar,
  // kSsse3, kAvx2, kAvx512.
  static const char* const kNames[] = {"Scalar", "Ssse3", "Avx2", "Avx512"};
  return kNames[static_cast<int>(info.param)];
}

class UnpackLongRows : public ::testing::TestWithParam<SQAPI::UnpackPath> {
 protected:
  // Each test lowers the path limit, so it is put back to the widest path afterwards; otherwise
  // later tests in the program would run on the lowered path.
  void TearDown() override { SQAPI::LimitUnpackPath(SQAPI::UnpackPath::kAvx512); }
};

TEST_P(UnpackLongRows, MatchThePairFormulas) {
  SQAPI::LimitUnpackPath(GetParam());
  // LimitUnpackPath only caps the choice. On a processor without the asked-for instructions the
  // active path comes out lower, and the case is skipped rather than testing a lower path twice.
  if (SQAPI::ActiveUnpackPath() != GetParam()) GTEST_SKIP() << "the processor lacks this path";
  // VGA runs the full vector loops, 1001 ends on an odd pixel, and 10 and 11 are shorter than a
  // vector step, ending on an even and an odd count.
  for (const size_t pixels : {size_t(640 * 480), size_t(1001), size_t(10), size_t(11)}) {
    // Enough for the pixel pairs plus the two bytes an odd last pixel needs: for 11 pixels, 3*5 +
    // 2 = 17. For even counts the two extra bytes are never passed, since the length given is
    // UnpackedInputBytes.
    std::vector<uint8_t> in(3 * (pixels / 2) + 2);
    uint32_t x = 99;
    // A fixed-seed linear congruential generator, keeping bits 16 to 23 of each state, so every
    // run sees the same bytes and a failure reproduces.
    for (auto& b : in) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (const bool low_first : {false, true}) {
      const uint32_t format = low_first ? SQAPI::kPixelMono12p : SQAPI::kPixelMono12Packed;
      std::vector<uint16_t> out(pixels);
      ASSERT_TRUE(SQAPI::UnpackPixels(in.data(), SQAPI::UnpackedInputBytes(format, pixels), format, out.data(), pixels));
      for (size_t i = 0; i < pixels; ++i) {
        const size_t k = i / 2;
        const unsigned b0 = in[3 * k], b1 = in[3 * k + 1];
        // Pixel i lies in pair k = i/2. An odd pixel is 16 times the third byte plus the second
        // byte's high nibble. An even pixel joins the first byte with the second byte's low
        // nibble, the byte giving the low eight bits in Mono12p and the high eight in
        // Mono12Packed. For i = 3, k = 1 and bytes 3 to 5 are read.
        const unsigned expected = i % 2 != 0 ? 16 * in[3 * k + 2] + (b1 >> 4)
                                  : low_first ? b0 + 256 * (b1 & 0x0F)
                                              : 16 * b0 + (b1 & 0x0F);
        // ASSERT stops at the first wrong pixel, so a broken path reports one line rather than
        // hundreds of thousands.
        ASSERT_EQ(out[i], expected) << "pixel " << i << " of " << pixels << " format " << format;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, UnpackLongRows,
                         ::testing::Values(SQAPI::UnpackPath::kScalar, SQAPI::UnpackPath::kSsse3,
                                           SQAPI::UnpackPath::kAvx2, SQAPI::UnpackPath::kAvx512),
                         PathName);

// The vector paths against the scalar one, bit for bit, on byte patterns that put every nibble at
// its extremes, for pixel counts around the vector steps' ends (32, 16 and 8 pixels a step, the
// 16-pixel path's first step apart, fewer than 64, 28 or 16 bytes left), the input exactly as long
// as the pixels need (a read past it is a sanitizer error).
TEST(UnpackEdgePatterns, VectorPathsEqualTheScalarPath) {
  // Each pattern is a function of the byte index, so it fills an input of any length.
  const std::vector<std::pair<const char*, std::function<uint8_t(size_t)>>> patterns = {
      {"zeros", [](size_t) { return uint8_t(0x00); }},
      {"ones", [](size_t) { return uint8_t(0xFF); }},
      {"low nibbles", [](size_t) { return uint8_t(0x0F); }},
      {"high nibbles", [](size_t) { return uint8_t(0xF0); }},
      {"alternating", [](size_t i) { return uint8_t(i % 2 != 0 ? 0xFF : 0x00); }},
      {"every third", [](size_t i) { return uint8_t(i % 3 == 1 ? 0xA5 : 0x5A); }},
      {"offsets", [](size_t i) { return uint8_t(i); }},
  };
  // 1 is below every vector step; 640*480 + 1 runs the full loops and ends on an odd pixel.
  for (const size_t pixels :
       {size_t(1), size_t(15), size_t(16), size_t(17), size_t(18), size_t(19), size_t(32), size_t(33), size_t(34),
        size_t(35), size_t(36), size_t(42), size_t(43), size_t(44), size_t(45), size_t(49), size_t(75), size_t(76),
        size_t(77), size_t(107), size_t(108), size_t(109), size_t(640 * 480 + 1)}) {
    for (const auto& pattern : patterns) {
      // Sized for Mono12Packed and shared by both formats. Each format then passes only its own
      // length, which is what makes a read past the end a sanitizer error.
      std::vector<uint8_t> in(SQAPI::UnpackedInputBytes(SQAPI::kPixelMono12Packed, pixels));
      for (size_t i = 0; i < in.size(); ++i) in[i] = pattern.second(i);
      for (const uint32_t format : {SQAPI::kPixelMono12Packed, SQAPI::kPixelMono12p}) {
        const size_t bytes = SQAPI::UnpackedInputBytes(format, pixels);
        // The scalar path is the reference, taken once per count, pattern and format.
        SQAPI::LimitUnpackPath(SQAPI::UnpackPath::kScalar);
        // One slot more than the pixels, prefilled with 0xBEEF. Since the vectors are compared
        // whole, a path that writes one element past the pixels differs from the scalar result in
        // that slot.
        std::vector<uint16_t> scalar(pixels + 1, 0xBEEF);
        ASSERT_TRUE(SQAPI::UnpackPixels(in.data(), bytes, format, scalar.data(), pixels));
        for (const SQAPI::UnpackPath path :
             {SQAPI::UnpackPath::kSsse3, SQAPI::UnpackPath::kAvx2, SQAPI::UnpackPath::kAvx512}) {
          SQAPI::LimitUnpackPath(path);
          // Paths the processor lacks come out lower and would only repeat a path already
          // compared.
          if (SQAPI::ActiveUnpackPath() != path) continue;
          std::vector<uint16_t> vector(pixels + 1, 0xBEEF);
          ASSERT_TRUE(SQAPI::UnpackPixels(in.data(), bytes, format, vector.data(), pixels));
          ASSERT_EQ(vector, scalar) << pattern.first << ", " << pixels << " pixels, format " << format << ", path "
                                    << static_cast<int>(path);
        }
      }
    }
  }
  // Puts back the widest limit for the tests that follow, as UnpackLongRows does in its TearDown.
  SQAPI::LimitUnpackPath(SQAPI::UnpackPath::kAvx512);
}

TEST(UnpackSizes, PackedVgaTakesThreeBytesPerPair) {
  // 640*480 pixels are 153600 pairs of three bytes, 460800 bytes, in both packed orders; Mono12
  // takes two bytes a pixel, 614400.
  EXPECT_EQ(SQAPI::UnpackedInputBytes(SQAPI::kPixelMono12Packed, 640 * 480), 460800u);
  EXPECT_EQ(SQAPI::UnpackedInputBytes(SQAPI::kPixelMono12p, 640 * 480), 460800u);
  EXPECT_EQ(SQAPI::UnpackedInputBytes(SQAPI::kPixelMono12, 640 * 480), 614400u);
}

// A mode-4 payload: first word, header of 0x11, the counts given, points of 0x22, boxes of 0x33 and
// a tail of 0x44; truncated to length when it is not 0.
std::vector<uint8_t> AvoidancePayload(uint32_t first, uint32_t n, uint32_t m, size_t length = 0) {
  // Fields are copied with memcpy in host byte order, so the parser reads the counts as the
  // machine's own uint32_t.
  std::vector<uint8_t> p(4, 0);
  std::memcpy(p.data(), &first, 4);
  p.insert(p.end(), 16, 0x11);
  p.resize(p.size() + 4);
  // n sits at byte 20, after the 4-byte first word and the 16-byte header.
  std::memcpy(p.data() + 20, &n, 4);
  p.insert(p.end(), 16 * static_cast<size_t>(n), 0x22);
  // m's place moves with n, to 24 + 16 n: for n = 2 it is at 56, and the boxes start at 60.
  const size_t at = p.size();
  p.resize(at + 4);
  std::memcpy(p.data() + at, &m, 4);
  // Each box is 1688 bytes and a 4096-byte tail follows, so a full payload with n = 2 and m = 1 is
  // 60 + 1688 + 4096 = 5844 bytes.
  p.insert(p.end(), 1688 * static_cast<size_t>(m), 0x33);
  p.insert(p.end(), 4096, 0x44);
  // resize cuts the payload, or pads it with zeros if length is larger.
  if (length != 0) p.resize(length);
  return p;
}

TEST(AvoidanceLayout, CountsAreCheckedAgainstThePayload) {
  SQAPI::AvoidanceLayout l;
  // 100 bytes with both counts zero: only the first word is taken, and its value comes back in
  // first_word.
  auto p = AvoidancePayload(7, 0, 0, 100);
  EXPECT_EQ(SQAPI::ParseAvoidanceLayout(p.data(), p.size(), l), SQAPI::AvoidanceParse::kFirstWordOnly);
  EXPECT_EQ(l.first_word, 7u);
  p = AvoidancePayload(0, 2, 1);
  ASSERT_EQ(SQAPI::ParseAvoidanceLayout(p.data(), p.size(), l), SQAPI::AvoidanceParse::kComplete);
  EXPECT_EQ(l.number_3d, 2u);
  EXPECT_EQ(l.number_box, 1u);
  // The boxes start after 28 fixed bytes (first word, header and both counts) and the two 16-byte
  // points.
  EXPECT_EQ(l.boxes_at, 28u + 32u);
  EXPECT_EQ(l.tail_at, 28u + 32u + 1688u);
  // Counts that claim more than the payload holds, up to ones whose byte sizes would wrap in 32 bits.
  const std::vector<uint8_t> short_ones[] = {
      AvoidancePayload(0, 1000, 0, 100), AvoidancePayload(0, 2, 1, p.size() - 1), AvoidancePayload(0, 0, 0, 3),
      AvoidancePayload(0, 0, 0, 23)};
  // The cases are: 1000 points needing 16000 bytes, the full payload minus one tail byte, 3 bytes
  // that do not hold the first word, and 23 bytes that stop inside the count n.
  for (const auto& s : short_ones) {
    EXPECT_EQ(SQAPI::ParseAvoidanceLayout(s.data(), s.size(), l), SQAPI::AvoidanceParse::kTooShort) << s.size();
  }
  // With both counts zero, m sits right after n, at byte 24.
  auto wrap = AvoidancePayload(0, 0, 0);
  const uint32_t huge = 0x10000000;  // 16 x huge wraps to 0 in 32 bits
  std::memcpy(wrap.data() + 20, &huge, 4);
  EXPECT_EQ(SQAPI::ParseAvoidanceLayout(wrap.data(), wrap.size(), l), SQAPI::AvoidanceParse::kTooShort);
  // 1688 times 0xFFFFFFFF also wraps in 32 bits; the payload must still come back as too short.
  const uint32_t boxes = 0xFFFFFFFF;
  wrap = AvoidancePayload(0, 0, 0);
  std::memcpy(wrap.data() + 24, &boxes, 4);
  EXPECT_EQ(SQAPI::ParseAvoidanceLayout(wrap.data(), wrap.size(), l), SQAPI::AvoidanceParse::kTooShort);
}

// ---- The parsers on a scripted device ---------------------------------------------------------

SQAPI::Data Frame(uint32_t width, uint32_t height, uint32_t format, std::vector<uint8_t> bytes, uint32_t id = 1) {
  // Builds a frame as the fake hands it out: one buffer, data_len equal to buf_size, and
  // timestamps derived from the id so tests can check them (id 41 gives 1041 and 2041).
  SQAPI::Data d;
  d.buf_size = static_cast<uint32_t>(bytes.size());
  d.data_len = d.buf_size;
  // One byte more than the data is allocated, so even an empty byte vector gets a buffer.
  d.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[bytes.size() + 1]);
  std::memcpy(d.buffer.get(), bytes.data(), bytes.size());
  d.width = width;
  d.height = height;
  d.pixel_format = format;
  // Payload type 1 for image frames; Payload overrides it for algorithm payloads.
  d.payload_type = 1;
  d.frameid = id;
  d.sensor_time = 1000 + id;
  d.recv_time = 2000 + id;
  return d;
}

// Algorithm payloads come with the byte count as width and 1 as height.
SQAPI::Data Payload(uint16_t type, const std::vector<uint8_t>& bytes) {
  // Frame id 9 and pixel format 0 for every payload; SplitAlgor checks the id as app_frame_id.
  SQAPI::Data d = Frame(static_cast<uint32_t>(bytes.size()), 1, 0, bytes, 9);
  d.payload_type = type;
  return d;
}

// Little-endian 16-bit words counting up from first, so a value can be checked by its position;
// with first = 4090, pixel 10 is 4100, above the 12-bit range.
std::vector<uint8_t> Mono12Bytes(size_t pixels, uint16_t first) {
  std::vector<uint8_t> b(2 * pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t v = static_cast<uint16_t>(first + i);
    b[2 * i] = static_cast<uint8_t>(v & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return b;
}

// Holds one interface on a scripted fake device: a test opens it with Open, feeds frames with Give
// and checks what the split makes of them.
class Split : public ::testing::Test {
 protected:
  // Opens on a fake that streams; only the streams in `on` are switched on in the cache.
  void Open(bool sizes_in_advance, std::vector<int> on) {
    // The script runs on the fake the factory makes while the interface opens. It captures by
    // value, so it stays valid after Open returns.
    factory.script = [=](FakeDeviceGige& fake) {
      fake.version_flags.support_preget_imagesize = sizes_in_advance;
      // Sizes of zero make the interface learn them from the first depth frame, which logs the
      // warning checked in FirstDepthFrameSetsTheSizesAndFillsTheRecord.
      fake.image_size.tof_width = sizes_in_advance ? 640 : 0;
      fake.image_size.tof_height = sizes_in_advance ? 480 : 0;
      fake.memory[SQAPI::reg::FUNC_CAPABILITY_ADDR] = R"({"capability_list":[]})";
    };
    ASSERT_EQ(iface.OpenAt("192.0.2.10"), testutil::OpenAnswer()) << iface.GetLastError();
    // factory.last is the fake just made for this interface.
    fake = factory.last;
    ASSERT_NE(fake, nullptr);
    // Every change to the fake below is made under its mutex, as Give and SetCached also do.
    std::lock_guard<std::mutex> lock(fake->mutex);
    // All three streams and the algorithm mode are cleared first, so a stream the test does not
    // name is off whatever the fake's defaults.
    for (int id : {QZ_BOOL_ENABLE_3D_DEPTH_STREAM, QZ_BOOL_ENABLE_3D_AMP_STREAM, QZ_BOOL_ENABLE_2D_STREAM}) {
      fake->params[id] = 0;
    }
    fake->params[QZ_INT_ALGORITHM_MODE] = 0;
    for (int id : on) fake->params[id] = 1;
    fake->started = true;
  }
  void Give(int type, SQAPI::Data d) {
    std::lock_guard<std::mutex> lock(fake->mutex);
    // One slot per image type. A partition call consumes the frame, as the second partitionDepth
    // in FirstDepthFrameSetsTheSizesAndFillsTheRecord finds nothing.
    fake->frames[type] = std::move(d);
  }
  void SetCached(int id, unsigned value) {
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->params[id] = value;
  }
  // The interface's running count of refused frames.
  int Errors() { return FrameSplitTestAccess::ErrorCount(iface); }

  // Declared first so it captures from before the interface is built, since members are built in
  // declaration order.
  testutil::LogCapture log;
  // Must come before iface, whose initialiser calls factory.Make().
  FakeDeviceFactory factory;
  InterfaceGigeProbe iface{factory.Make()};
  // Set by Open and null until then, so Give and SetCached need Open first.
  FakeDeviceGige* fake = nullptr;
};

TEST_F(Split, FirstDepthFrameSetsTheSizesAndFillsTheRecord) {
  ASSERT_NO_FATAL_FAILURE(Open(false, {QZ_BOOL_ENABLE_3D_DEPTH_STREAM, QZ_BOOL_ENABLE_3D_AMP_STREAM}));
  Give(SQAPI::IMAGE_TYPE_DEPTH, Frame(640, 480, SQAPI::kPixelMono12, Mono12Bytes(640 * 480, 4090), 41));
  SQAPI::Data amp = Frame(640, 480, SQAPI::kPixelMono12p, std::vector<uint8_t>(640 * 480 * 3 / 2, 0), 41);
  // The first three amplitude bytes form one Mono12p pair: 0x412 and 0x563.
  amp.buffer[0] = 0x12, amp.buffer[1] = 0x34, amp.buffer[2] = 0x56;
  Give(SQAPI::IMAGE_TYPE_AMP, amp);
  // Both enabled streams hold a frame with id 41, and partitionData splits them together.
  EXPECT_TRUE(iface.partitionData());

  const auto depth = FrameSplitTestAccess::Depth(iface);
  ASSERT_EQ(depth.size(), 640u * 480u);
  EXPECT_EQ(depth[0], 4090);
  EXPECT_EQ(depth[10], 4100);  // above 12 bits, unmasked
  const auto amp_values = FrameSplitTestAccess::Depth(iface, true);
  ASSERT_EQ(amp_values.size(), 640u * 480u);
  EXPECT_EQ(amp_values[0], 0x412);
  EXPECT_EQ(amp_values[1], 0x563);
  // Without sizes in advance, the tof, processed and split sizes all come from this first depth
  // frame.
  EXPECT_EQ(FrameSplitTestAccess::Tof(iface), std::make_pair(640, 480));
  EXPECT_EQ(FrameSplitTestAccess::Processed(iface), std::make_pair(640, 480));
  EXPECT_EQ(FrameSplitTestAccess::Split(iface, true), std::make_pair(640, 480));
  const FrameInfo f = FrameSplitTestAccess::Frame(iface);
  EXPECT_EQ(f.frame_state, 0);
  EXPECT_EQ(f.depth_data.sensor_timestamp, 1041u);
  EXPECT_EQ(f.depth_data.receive_timestamp, 2041u);
  EXPECT_EQ(f.amp_data.sensor_timestamp, 1041u);
  EXPECT_EQ(FrameSplitTestAccess::Ids(iface).depth_frame_id, 41u);
  EXPECT_EQ(FrameSplitTestAccess::Ids(iface).amp_frame_id, 41u);
  EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_DEPTH), 0);
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(log.Has('W', " init device_tof_width: 0 device_tof_height:0 get depthdata width:640 height:480"));

  // Nothing new: -19 for the stream; the interference flag and a leader status reach the frame state.
  EXPECT_FALSE(iface.partitionDepth());
  EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_DEPTH), QZ_E_FRAME_LOSS);
  SQAPI::Data flagged = Frame(640, 480, SQAPI::kPixelMono12, Mono12Bytes(640 * 480, 1), 42);
  flagged.interference = 1;
  // Each Give is consumed by one partitionDepth, so the same frame is given again after its status
  // changes.
  Give(SQAPI::IMAGE_TYPE_DEPTH, flagged);
  EXPECT_TRUE(iface.partitionDepth());
  EXPECT_EQ(FrameSplitTestAccess::Frame(iface).frame_state, QZ_E_FRAME_MULTI_MACHINE);
  // With both the interference flag and this status set, the frame state comes out as -30.
  flagged.status = 0x8001;
  Give(SQAPI::IMAGE_TYPE_DEPTH, flagged);
  EXPECT_TRUE(iface.partitionDepth());
  EXPECT_EQ(FrameSplitTestAccess::Frame(iface).frame_state, -30);
}

TEST_F(Split, SwitchedOffDepthMakesTheSplitSucceed) {
  ASSERT_NO_FATAL_FAILURE(Open(false, {QZ_BOOL_ENABLE_3D_AMP_STREAM, QZ_BOOL_ENABLE_2D_STREAM}));
  // A nonzero algorithm mode, with no payload given either.
  SetCached(QZ_INT_ALGORITHM_MODE, 2);
  EXPECT_TRUE(iface.partitionData());  // amplitude, 2-D and algorithm have nothing
  // The amplitude parser on its own reports its missing frame, yet partitionData did not fail on
  // it.
  EXPECT_FALSE(iface.partitionAmp());
  SetCached(QZ_BOOL_ENABLE_3D_DEPTH_STREAM, 1);
  // With depth on and no depth frame, the whole split fails.
  EXPECT_FALSE(iface.partitionData());
}

TEST_F(Split, Mono16DepthIsRefusedAndCounted) {
  ASSERT_NO_FATAL_FAILURE(Open(false, {QZ_BOOL_ENABLE_3D_DEPTH_STREAM}));
  for (int i = 1; i <= 4; ++i) {
    // A 4 by 2 frame of 16 bytes, two bytes a pixel, given again on each round.
    Give(SQAPI::IMAGE_TYPE_DEPTH, Frame(4, 2, SQAPI::kPixelMono16, std::vector<uint8_t>(16, 1)));
    EXPECT_FALSE(iface.partitionDepth());
    EXPECT_EQ(Errors(), i);
    EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_DEPTH), QZ_E_IMAGE_PARTITION_ERROR);
  }
  // Every second occurrence is logged.
  EXPECT_EQ(log.Count('E', " not support this pixel_format:17825799 when partitionDepth"), 2);
  EXPECT_TRUE(FrameSplitTestAccess::Depth(iface).empty());  // a refused frame makes no buffer
}

TEST_F(Split, SizesInAdvanceAndShortFramesAreSizeErrors) {
  ASSERT_NO_FATAL_FAILURE(Open(true, {QZ_BOOL_ENABLE_3D_DEPTH_STREAM}));
  // The sizes are set in advance, and a packed frame of exactly 460800 bytes is taken: 0x11 0x11
  // 0x11 gives 16*0x11 + 0x1 = 0x111.
  Give(SQAPI::IMAGE_TYPE_DEPTH, Frame(640, 480, SQAPI::kPixelMono12Packed, std::vector<uint8_t>(460800, 0x11)));
  ASSERT_TRUE(iface.partitionDepth());
  const auto before = FrameSplitTestAccess::Depth(iface);
  ASSERT_GE(before.size(), 640u * 480u);
  EXPECT_EQ(before[0], 0x111);

  const std::string name = iface.device_name();
  log.Mark();
  // A frame whose size differs from the sizes set in advance is dropped and does not resize the
  // buffers.
  Give(SQAPI::IMAGE_TYPE_DEPTH, Frame(320, 240, SQAPI::kPixelMono12, Mono12Bytes(320 * 240, 7)));
  EXPECT_FALSE(iface.partitionDepth());
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_DEPTH), QZ_E_IMAGE_PARTITION_ERROR);
  EXPECT_EQ(log.Count('E', "partitionDepth2 " + name +
                               " real image size [320,240] not match expected size [640 ,480]. drop it..."),
            1);
  EXPECT_EQ(log.Count('W', "set_stream_process_error " + name + " depth stream has error:  QZ_E_IMAGE_PARTITION_ERROR"),
            1);
  // A frame of the expected size that carries too few bytes (a Mono12 frame of packed length).
  Give(SQAPI::IMAGE_TYPE_DEPTH, Frame(640, 480, SQAPI::kPixelMono12, std::vector<uint8_t>(460800, 0x22)));
  EXPECT_FALSE(iface.partitionDepth());
  EXPECT_EQ(Errors(), 2);
  EXPECT_EQ(log.Count('E', "partitionDepth2 " + name + " data length not correct 460800 need 614400"), 1);
  // The refused frames leave the last good buffer and the sizes as they were.
  EXPECT_EQ(FrameSplitTestAccess::Depth(iface), before);
  EXPECT_EQ(FrameSplitTestAccess::Tof(iface), std::make_pair(640, 480));
}

class Split2d : public Split {
 protected:
  // Only the 2-D stream is on. encode goes to the fake's rgb_enc_type, the 2-D size is set with
  // zero tof sizes, and the size-changed flag makes the next frame renew the 2-D buffers.
  void Open2d(int encode, int w2, int h2, int channels) {
    ASSERT_NO_FATAL_FAILURE(Open(false, {QZ_BOOL_ENABLE_2D_STREAM}));
    fake->info.rgb_enc_type = encode;
    FrameSplitTestAccess::SetSizes(iface, 0, 0, w2, h2);
    FrameSplitTestAccess::SetChannels2d(iface, channels);
    FrameSplitTestAccess::SetSizeChanged(iface, true);
  }
  // The 2-D frame is one H264Data record with the byte count as width and 1 as height; frame id 77
  // and sensor time 5 are checked by the tests.
  void GiveRgb(std::vector<uint8_t> bytes, uint16_t payload, uint32_t format = SQAPI::kPixelMono8) {
    auto r = std::make_shared<SQAPI::H264Data>();
    r->data_len = static_cast<uint32_t>(bytes.size());
    r->data = std::shared_ptr<uint8_t[]>(new uint8_t[bytes.size() + 1]);
    std::memcpy(r->data.get(), bytes.data(), bytes.size());
    r->width = static_cast<int32_t>(bytes.size());
    r->height = 1;
    r->payload_type = payload;
    r->pixel_format = format;
    r->frameid = 77;
    r->sensor_time = 5;
    std::lock_guard<std::mutex> lock(fake->mutex);
    fake->rgb_frame = std::move(r);
  }
};

TEST_F(Split2d, JpegMustBeSmallerThanTheImage) {
  constexpr int kW = 64, kH = 48;
  // Encoding 4 with one channel: the image is 64*48 = 3072 bytes.
  ASSERT_NO_FATAL_FAILURE(Open2d(4, kW, kH, 1));
  const size_t length = kW * kH;
  cv::Mat grey;
  cv::cvtColor(testutil::CameraPicture(kW, kH), grey, cv::COLOR_BGR2GRAY);
  std::vector<uint8_t> code = testutil::Jpeg(grey, 60);
  // The code must fit into one byte less than the image, so it can be padded to that length below.
  ASSERT_LT(code.size(), length - 1);
  const cv::Mat reference = cv::imdecode(code, cv::IMREAD_GRAYSCALE);

  const std::string name = iface.device_name();
  // In these tests payload type 6 is decoded as JPEG; a code as long as the image is refused.
  GiveRgb(std::vector<uint8_t>(length, 0xFF), 6);
  EXPECT_FALSE(iface.partitionRgb());
  EXPECT_EQ(Errors(), 0);  // equal to the image: refused, not counted
  EXPECT_EQ(log.Count('E', "partitionRgb2 " + name + " rgb size abnormal, rgbsize:" + std::to_string(length)), 1);
  EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_RGB), QZ_E_IMAGE_PARTITION_ERROR);
  // One byte more than the image is refused too, and this one is counted.
  GiveRgb(std::vector<uint8_t>(length + 1, 0xFF), 6);
  EXPECT_FALSE(iface.partitionRgb());
  EXPECT_EQ(Errors(), 1);

  // One byte less than the image: decoded (the bytes after the end marker are not read).
  code.resize(length - 1, 0);
  GiveRgb(code, 6);
  EXPECT_TRUE(iface.partitionRgb());
  EXPECT_EQ(FrameSplitTestAccess::StreamError(iface, SQAPI::IMAGE_TYPE_RGB), 0);
  // The split image equals what OpenCV decodes from the same code.
  EXPECT_EQ(FrameSplitTestAccess::Rgb(iface), std::vector<uint8_t>(reference.data, reference.data + length));
  EXPECT_EQ(FrameSplitTestAccess::Split(iface, false), std::make_pair(kW, kH));
  EXPECT_EQ(FrameSplitTestAccess::Ids(iface).rgb_frame_id, 77u);
  EXPECT_EQ(FrameSplitTestAccess::Frame(iface).rgb_data.sensor_timestamp, 5u);

  // A payload type that is no JPEG is accepted and not decoded: the image stays (once the geometry's
  // size-change flag is clear, the buffers are no longer renewed for every frame).
  FrameSplitTestAccess::SetSizeChanged(iface, false);
  GiveRgb(std::vector<uint8_t>(100, 0x5A), 8);
  EXPECT_TRUE(iface.partitionRgb());
  EXPECT_EQ(FrameSplitTestAccess::Rgb(iface), std::vector<uint8_t>(reference.data, reference.data + length));

  // Not decodable: counted; with the camera's code kept, nothing is taken at all.
  GiveRgb(std::vector<uint8_t>(100, 0x5A), 6);
  EXPECT_FALSE(iface.partitionRgb());
  EXPECT_EQ(Errors(), 2);
  EXPECT_TRUE(log.Has('E', "partitionRgb2 " + name + " JpegToRgb error"));
  FrameSplitTestAccess::SetOutput2dFormat(iface, 4);
  GiveRgb(code, 6);
  EXPECT_TRUE(iface.partitionRgb());
  // The frame is still in the fake's slot, so the call did not take it.
  EXPECT_NE(fake->rgb_frame, nullptr);
}

// A camera mounted turned (rotation 1 or 3) sends its picture W2 high and H2 wide; the library turns
// the decoded image back in place. Without the library it stays as it came.
TEST_F(Split2d, TurnedPicturesAreTurnedBackByTheLibrary) {
  constexpr int kW = 64, kH = 48;
  ASSERT_NO_FATAL_FAILURE(Open2d(4, kW, kH, 1));
  cv::Mat grey;
  // Drawn with the two sizes swapped, as the turned camera sends it.
  cv::cvtColor(testutil::CameraPicture(kH, kW), grey, cv::COLOR_BGR2GRAY);
  const std::vector<uint8_t> code = testutil::Jpeg(grey, 60);
  const cv::Mat decoded = cv::imdecode(code, cv::IMREAD_GRAYSCALE);
  for (const int rotation : {1, 3}) {
    fake->info.rgb_rotation = rotation;
    GiveRgb(code, 6);
    ASSERT_TRUE(iface.partitionRgb()) << rotation;
    cv::Mat expected = decoded;
    // Rotation 1 is expected turned clockwise and 3 counter-clockwise.
    if (kLibrary) cv::rotate(decoded, expected, rotation == 1 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    // The split size follows the image as it ends up: turned back with the library, as decoded
    // without it.
    EXPECT_EQ(FrameSplitTestAccess::Split(iface, false), std::make_pair(expected.cols, expected.rows));
    // kW * kH bytes is the whole one-channel image either way round.
    EXPECT_EQ(FrameSplitTestAccess::Rgb(iface), std::vector<uint8_t>(expected.data, expected.data + kW * kH))
        << rotation;
  }
}

TEST_F(Split2d, UncompressedFrameMustHoldEveryChannel) {
  // Uncompressed (encoding 0), 8 by 4 with three channels, so a frame needs 8*4*3 = 96 bytes.
  ASSERT_NO_FATAL_FAILURE(Open2d(0, 8, 4, 3));
  const std::string name = iface.device_name();
  GiveRgb(std::vector<uint8_t>(8 * 4, 1), 1);  // one byte per pixel, three channels wanted
  EXPECT_FALSE(iface.partitionRgb());
  EXPECT_EQ(Errors(), 1);
  EXPECT_TRUE(log.Has('E', "partitionRgb " + name + " data length not correct 32"));
  std::vector<uint8_t> bytes(8 * 4 * 3);
  // Distinct bytes, so a copy in another order would be caught.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  GiveRgb(bytes, 1);
  EXPECT_TRUE(iface.partitionRgb());
  EXPECT_EQ(FrameSplitTestAccess::Rgb(iface), bytes);
  // Data type 0 for 8-bit elements.
  EXPECT_EQ(FrameSplitTestAccess::DataType2d(iface), 0);
  // 16-bit elements need twice the bytes.
  GiveRgb(bytes, 1, SQAPI::kPixelMono16);
  EXPECT_FALSE(iface.partitionRgb());
  // 96 bytes as Mono16 would need 192; the data type is already 2 although the frame was refused.
  EXPECT_EQ(FrameSplitTestAccess::DataType2d(iface), 2);
}

// Which block a payload fills, by mode.
enum class Block { kNone, kRaw, kAvoid, kGeneric };
// One row gives the payload type, the cached mode, whether partitionAlgor succeeds, which block it
// fills and how many errors it counts.
struct AlgorCase {
  const char* name;
  uint16_t payload;
  unsigned mode;
  bool ok;
  Block block;
  int counted;
};

// Raw payloads are taken only in modes 2 and 3 and avoidance payloads only in mode 4. 0x8001 and
// 0x0001 fill the generic block, and 0x8002 fails without counting in both modes tried.
const AlgorCase kAlgorCases[] = {
    {"NoResultMode2", 0x8002, 2, false, Block::kNone, 0},
    {"NoResultMode4", 0x8002, 4, false, Block::kNone, 0},
    {"RawMode2", 0x8003, 2, true, Block::kRaw, 0},
    {"RawMode3", 0x8004, 3, true, Block::kRaw, 0},
    {"RawMode4Refused", 0x8003, 4, false, Block::kNone, 1},
    {"RawMode1Refused", 0x8004, 1, false, Block::kNone, 1},
    {"AvoidMode4", 0x8005, 4, true, Block::kAvoid, 0},
    {"AvoidMode3Refused", 0x8005, 3, false, Block::kNone, 1},
    {"GenericMode1", 0x8001, 1, true, Block::kGeneric, 0},
    {"GenericMode5", 0x0001, 5, true, Block::kGeneric, 0},
};

// Adds parameters to Split, so each AlgorCase opens its own fake.
class SplitAlgor : public Split, public ::testing::WithParamInterface<AlgorCase> {};

TEST_P(SplitAlgor, FillsTheBlockOfTheMode) {
  const AlgorCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(false, {}));
  SetCached(QZ_INT_ALGORITHM_MODE, c.mode);
  // Avoidance payloads get a well-formed layout with two points and one box; the others get 100
  // bytes of 0xA5.
  const std::vector<uint8_t> bytes = c.payload == 0x8005 ? AvoidancePayload(0, 2, 1) : std::vector<uint8_t>(100, 0xA5);
  Give(SQAPI::IMAGE_TYPE_ALGOR, Payload(c.payload, bytes));
  EXPECT_EQ(iface.partitionAlgor(), c.ok);
  EXPECT_EQ(Errors(), c.counted);
  // The mode is recorded even when the payload is refused.
  EXPECT_EQ(FrameSplitTestAccess::Frames(iface).algor_mode(), static_cast<int>(c.mode));
  EXPECT_EQ(FrameSplitTestAccess::Ids(iface).app_frame_id, 9u);
  SQAPI::GigeFrames& f = FrameSplitTestAccess::Frames(iface);
  EXPECT_EQ(f.raw_result() != nullptr, c.block == Block::kRaw);
  EXPECT_EQ(f.avoid_result() != nullptr, c.block == Block::kAvoid);
  EXPECT_EQ(f.generic_result() != nullptr, c.block == Block::kGeneric);
  if (auto raw = f.raw_result()) {
    // The payload's own length, zero-filled up to the block its readers take.
    EXPECT_EQ(raw->length, 100u);
    // The block is longer in mode 3 than in mode 2.
    ASSERT_EQ(raw->bytes.size(), c.mode == 2 ? 32784u : 32792u);
    EXPECT_EQ(raw->bytes[99], 0xA5);
    EXPECT_EQ(raw->bytes[100], 0);
    EXPECT_EQ(raw->bytes.back(), 0);
  }
  if (auto g = f.generic_result()) {
    EXPECT_EQ(g->size, 100);
    // The first element holds the byte count, and the payload bytes start right after it.
    EXPECT_EQ(g->data[0], 100);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(g->data + 1)[99], 0xA5);
  }
  if (auto a = f.avoid_result()) {
    const QzAvoidanceOutputN& r = a->record;
    // state is the payload's first word, 0 here.
    EXPECT_EQ(r.state, 0u);
    EXPECT_EQ(r.header[15], 0x11);
    ASSERT_EQ(r.number_3d, 2u);
    ASSERT_EQ(r.number_box, 1u);
    // Byte 31 is the last of the two 16-byte points, byte 1687 the last of the one box and 4095
    // the last byte of the tail.
    EXPECT_EQ(static_cast<const uint8_t*>(r.cloud_output)[31], 0x22);
    EXPECT_EQ(static_cast<const uint8_t*>(r.obstacleBoxs)[1687], 0x33);
    EXPECT_EQ(r.tail[4095], 0x44);
  }
}

INSTANTIATE_TEST_SUITE_P(Payloads, SplitAlgor, ::testing::ValuesIn(kAlgorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Split, AvoidanceCountsAreCheckedFirst) {
  ASSERT_NO_FATAL_FAILURE(Open(false, {}));
  SetCached(QZ_INT_ALGORITHM_MODE, 4);
  SQAPI::GigeFrames& f = FrameSplitTestAccess::Frames(iface);
  // 64 bytes with first word 7 and no counts: only the first word is taken.
  Give(SQAPI::IMAGE_TYPE_ALGOR, Payload(0x8005, AvoidancePayload(7, 0, 0, 64)));
  ASSERT_TRUE(iface.partitionAlgor());
  // The block's shared pointer is held to show that refused payloads leave it in place.
  const auto kept = f.avoid_result();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->record.state, 7u);
  EXPECT_EQ(kept->record.number_3d, 0u);
  EXPECT_EQ(kept->record.number_box, 0u);
  // With zero counts, the point and box pointers stay null.
  EXPECT_EQ(kept->record.cloud_output, nullptr);
  EXPECT_EQ(kept->record.obstacleBoxs, nullptr);

  // n = 1000 in 100 bytes, and counts whose sizes wrap: refused and counted, the last block stays.
  Give(SQAPI::IMAGE_TYPE_ALGOR, Payload(0x8005, AvoidancePayload(0, 1000, 0, 100)));
  EXPECT_FALSE(iface.partitionAlgor());
  auto wrap = AvoidancePayload(0, 0, 0);
  const uint32_t boxes = 0xFFFFFFFF;
  // n is 0, so m sits at byte 24.
  std::memcpy(wrap.data() + 24, &boxes, 4);
  Give(SQAPI::IMAGE_TYPE_ALGOR, Payload(0x8005, wrap));
  EXPECT_FALSE(iface.partitionAlgor());
  EXPECT_EQ(Errors(), 2);
  // Pointer equality: the very block from before, not a new one.
  EXPECT_EQ(f.avoid_result(), kept);
  EXPECT_TRUE(log.Has('E', "partitionAlgor " + iface.device_name() + " partion app error"));
}

// ---- Frames of the emulated camera ------------------------------------------------------------

// The emulator draws its depth pattern, (x + 7 y + 13 frame id) mod 4096, in each of the three 12-bit
// formats; the split gives the same pixels whichever the camera sends.
class SplitEmulated : public ::testing::TestWithParam<const char*> {};

TEST_P(SplitEmulated, DepthPatternInEveryTwelveBitFormat) {
  if (!kLibrary) GTEST_SKIP() << "the depth split does not use the library: run once, in the program with it";
  // The depth format comes from the test parameter, written into the emulator's JSON
  // configuration.
  testutil::EmulatedCamera camera(std::string(R"({"features": {"3003": 0, "3011": 0, "1510": 30},)") +
                                  R"( "stream": {"formats": {"depth": ")" + GetParam() + R"("}}})");
  // output() gives the emulator's own text when it fails to start.
  ASSERT_TRUE(camera.ready()) << camera.output();
  InterfaceGigeProbe iface;
  ASSERT_EQ(iface.Open(camera), testutil::OpenAnswer()) << iface.GetLastError();
  const std::shared_ptr<SQAPI::DeviceGige> device = FrameSplitTestAccess::Device(iface);
  ASSERT_EQ(device->start_stream(), QZ_SUCCESS);
  // The device is driven directly: the stream is started once, then each frame is fetched with
  // get_one_frame and split before it is checked.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(device->get_one_frame(1000), QZ_SUCCESS);
    ASSERT_TRUE(iface.partitionData());
    // The pattern depends on the frame id, so the id of the frame just split is read back.
    const uint32_t id = FrameSplitTestAccess::Ids(iface).depth_frame_id;
    ASSERT_EQ(FrameSplitTestAccess::Split(iface, true), std::make_pair(640, 480));
    const auto depth = FrameSplitTestAccess::Depth(iface);
    ASSERT_GE(depth.size(), 640u * 480u);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 480; ++y) {
      // Counts wrong pixels rather than stopping at the first, so a failure reports how many.
      for (uint32_t x = 0; x < 640; ++x) wrong += depth[y * 640 + x] != testutil::PatternValue(x, y, id) % 4096;
    }
    EXPECT_EQ(wrong, 0u) << "frame " << id;
  }
  device->stop_stream();
}

// Three format strings for the camera's depth stream; the lambda below names each case by the
// mapping it holds.
INSTANTIATE_TEST_SUITE_P(Formats, SplitEmulated, ::testing::Values("0x01100005", "0x010C0006", "0x010C0047"),
                         [](const auto& info) {
                           const std::string f = info.param;
                           return f == "0x01100005" ? std::string("Mono12")
                                  : f == "0x010C0006" ? std::string("Mono12Packed")
                                                      : std::string("Mono12p");
                         });

}  // namespace
