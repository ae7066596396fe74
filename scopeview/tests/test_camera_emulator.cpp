// The camera wrapper against the real Camlink and the camera emulator (198.51.100.10) on a veth
// pair in a private network: open and its messages, restricted access, feature writes and their
// reports, refusals of a closed or reconnecting camera, the IP change, a failing attribute read,
// frames and the on-board results streamed through the frame callback. Every case runs in a process
// of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_wrapper.h"
#include "child_process.h"
#include "main_window.h"
#include "shell_support.h"
#include "test_network.h"
#include "text_tables.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kHostIp = "198.51.100.1";
constexpr const char* kCameraIp = "198.51.100.10";
// The camera answers a 16-character identifier; the SDK's record keeps characters 0-7 and 12-15.
constexpr const char* kCameraIdentifier = "0123456789ABCDEF";
constexpr const char* kCameraId = "01234567CDEF";

class CameraEmulator : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }

  // Starts the emulator with a scenario, finds it and makes its camera.
  void Start(const std::string& scenario, const std::string& identifier = kCameraIdentifier) {
    ASSERT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
    net = std::make_unique<testutil::TestNetwork>(testutil::NetworkSide{kHostIp, 24, ""},
                                                  testutil::NetworkSide{kCameraIp, 24, ""});
    ASSERT_TRUE(net->ok()) << net->error();
    events = folder.file("events.jsonl").toStdString();
    std::vector<std::string> argv{"ip",       "netns",         "exec",      net->camera_ns(), "python3",
                                  CAMERA_EMULATOR, "--netns-ok", "--broadcast", "--lifetime", "60",
                                  "--ip",     kCameraIp,       "--camera-id", identifier,      "--event-log",
                                  events,     "--scenario",    scenario.empty() ? "{}" : scenario};
    emulator = std::make_unique<testutil::ChildProcess>(argv);
    ASSERT_TRUE(emulator->WaitForText("READY", 30s)) << "emulator did not start";
    QzDeviceInfo* list = nullptr;
    int count = 0;
    ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
    ASSERT_EQ(count, 1);
    camera = std::make_shared<Camera>(list[0], &window);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "USERLOG lines:\n" << UserLog().join('\n').toStdString() << "\n";
      std::cerr << "camera events:\n" << folder.Read("events.jsonl").toStdString().substr(0, 6000) << "\n";
    }
    camera.reset();
    emulator.reset();
    net.reset();
    SqSetInfoOutput(3, false, nullptr, 0);
  }

  // The USERLOG lines of Camlink's log, the text after "USERLOG:".
  QStringList UserLog() const { return UserLogLines(folder); }
  bool Logged(const QString& line) const { return UserLog().contains(line); }
  bool WaitLogged(const QString& line, std::chrono::milliseconds limit = 15s) {
    return PumpUntil([&]() { return Logged(line); }, limit);
  }
  // The emulator's events of one kind that contain text.
  int EventCount(const std::string& name, const std::string& text = "") const {
    int n = 0;
    for (const QString& line : QString::fromUtf8(folder.Read("events.jsonl")).split('\n')) {
      const std::string l = line.toStdString();
      if (l.find("\"event\": \"" + name + "\"") != std::string::npos && l.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  QString Id(const QString& text) const { return text + ": " + camera->CameraId(); }
  // Seconds of GUI reads while the camera streams: QZ_STREAM_SECONDS, 1 when unset (the sanitizer
  // run sets 10).
  static int StreamSeconds() {
    const char* text = std::getenv("QZ_STREAM_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 1;
  }
  // Opens the camera with the frame callback and starts its stream.
  void OpenAndStart() {
    ASSERT_TRUE(camera->open(1));
    ASSERT_TRUE(camera->start());
    ASSERT_TRUE(camera->streaming);
  }
  // The result block handed out for get_data type once the camera's first result reached it.
  AppResultBlockPtr WaitForBlock(int type, const std::function<bool(const AppResultBlock&)>& arrived) {
    AppResultBlockPtr block;
    PumpUntil([&]() {
      block = camera->get_data(type).second;
      return block != nullptr && arrived(*block);
    }, 20s);
    return block;
  }

  LanguageGuard english{0};
  WorkingFolder folder;
  MainWindow window;
  std::unique_ptr<testutil::TestNetwork> net;
  std::string events;
  std::unique_ptr<testutil::ChildProcess> emulator;
  CameraPtr camera;
};

#ifdef QZ_TEST_WITHOUT_DATAFUSE
// Camlink finds no processing library: the open answers 25, the camera is open and usable.
TEST_F(CameraEmulator, OpensWithoutTheProcessingLibrary) {
  Start("");
  ASSERT_TRUE(camera->open(1));
  EXPECT_TRUE(camera->opened);
  EXPECT_TRUE(Logged("#W" + StateText(QZ_W_LOAD_DATAFUSELIB_ERROR)));
  EXPECT_TRUE(Logged("#IDevice Opened"));
  EXPECT_TRUE(camera->GetIntValue(1001, true).support != 0);
}
#else
// Five control answers come 400 ms late; the GUI keeps running meanwhile: its 10 ms timer keeps
// firing through the open (a wait that blocked the GUI thread would let it fire not at all). Counted
// rather than timed, so that a loaded machine does not fail it.
TEST_F(CameraEmulator, OpenReportsItsStepsMakesTheFoldersAndKeepsTheGuiRunning) {
  Start(R"({"faults": [{"command": "READREG", "action": "delay", "delay_ms": 400, "skip": 20, "every": 10, "times": 5}]})");
  ASSERT_TRUE(camera->SetPrivilege(1));
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&]() { ++ticks; });
  tick.start(10);
  QElapsedTimer opening;
  opening.start();
  ASSERT_TRUE(camera->open(1));
  tick.stop();
  EXPECT_GE(opening.elapsed(), 2000);  // the five late answers
  EXPECT_GE(ticks, 50) << "in " << opening.elapsed() << " ms";
  EXPECT_TRUE(camera->opened);
  EXPECT_TRUE(camera->attributes_ready);
  EXPECT_EQ(camera->access_mode, 1);

  const QStringList expected = {"#I" + Id("Opening camera"), "#I" + Id("Initializing device attribute"),
                                "#G" + Id("Device attribute update completed"), "#IDevice Opened"};
  const QStringList lines = UserLog();
  int at = -1;
  for (const QString& line : expected) {
    const int found = lines.indexOf(line, at + 1);
    EXPECT_GT(found, at) << line.toStdString() << "\n" << lines.join('\n').toStdString();
    at = std::max(at, found);
  }
  EXPECT_TRUE(QDir(QString("./data/%1/").arg(kCameraId)).exists());
  EXPECT_TRUE(QDir(QString("./params/%1/").arg(kCameraId)).exists());
  EXPECT_GT(camera->depth_width, 0);

  // A second open does nothing; close reports and gives the control back.
  EXPECT_TRUE(camera->open(1));
  EXPECT_TRUE(camera->close());
  EXPECT_FALSE(camera->opened);
  EXPECT_TRUE(Logged("#I" + Id("Close device")));
  EXPECT_TRUE(Logged("#IDevice closed"));
  EXPECT_TRUE(PumpUntil([&]() { return EventCount("privilege_released") > 0; }, 5s));
}

// The main control register refuses the host, the alternative one takes it: restricted access. The
// identifier also names the camera's folders: only [0-9a-zA-Z_-] of it.
TEST_F(CameraEmulator, ControlRefusedOnTheMainRegisterOpensRestricted) {
  Start(R"({"privilege": {"deny": ["0x0A00"]}})", "../../x-0000ab/.");
  ASSERT_TRUE(camera->SetPrivilege(1));
  ASSERT_TRUE(camera->open(1));
  EXPECT_EQ(camera->CameraId().toStdString(), "../../X-AB/.");  // the camera answers upper case
  EXPECT_EQ(camera->save_dir, "./data/______X-AB__/");
  EXPECT_EQ(camera->params_dir, "./params/______X-AB__/");
  EXPECT_TRUE(QDir("./data/______X-AB__/").exists());
  EXPECT_FALSE(QDir("../../X-AB").exists());
  EXPECT_EQ(camera->access_mode, 0);
  EXPECT_TRUE(Logged("#WOpening camera restricted successful" + StateText(0)));
  EXPECT_TRUE(camera->GetIntValue(1011, true).set_enable);
  EXPECT_FALSE(camera->GetIntValue(1005, true).set_enable);
  EXPECT_FALSE(camera->SetROI(0, 0, 320, 240, 0));
  EXPECT_TRUE(Logged("#IROI: 0,0,320,240"));
  EXPECT_TRUE(Logged("#ISet ROI: This feature is not supported"));
}

// Register 0x10002044 holds the gain (feature 1005).
TEST_F(CameraEmulator, WriteRefusedByTheCameraReportsItsCode) {
  Start(R"({"faults": [{"command": "WRITEREG", "address": "0x10002044", "action": "status", "status": "0x8006"}]})");
  // Closed: nothing reaches the camera.
  EXPECT_FALSE(camera->SetIntValue(1005, 7));
  EXPECT_TRUE(Logged("camera not open, ignore 1005"));
  ASSERT_TRUE(camera->open(1));
  EXPECT_FALSE(camera->SetIntValue(1005, 9));
  const int code = camera->last_error;
  EXPECT_NE(code, 0);
  const QString letter = code >= -9 && code <= -6 ? "#E" : "#W";
  const QStringList lines = UserLog();
  const int now = lines.indexOf("#INow Set GAIN");
  EXPECT_GE(now, 0);
  EXPECT_GT(lines.indexOf(letter + "Set GAIN Failed:" + StateText(code)), now) << code;
  EXPECT_FALSE(lines.contains("#ISet GAIN Success"));
  EXPECT_EQ(EventCount("register_written", "0x10002044"), 0);
}

TEST_F(CameraEmulator, WriteSucceedsAndReadsBack) {
  Start("");
  ASSERT_TRUE(camera->open(1));
  EXPECT_TRUE(camera->SetIntValue(1005, 7));
  const QStringList lines = UserLog();
  const int now = lines.indexOf("#INow Set GAIN");
  EXPECT_GE(now, 0);
  EXPECT_GT(lines.indexOf("#ISet GAIN Success"), now);
  EXPECT_EQ(EventCount("register_written", "\"address\": \"0x10002044\", \"name\": \"QZ_INT_GAIN\", \"value\": 7"), 1);
  EXPECT_EQ(camera->GetIntValue(1005, false).cur_value, 7);  // the read-back filled the cache
}

// The status reports of a reconnection, handed to the status callback as Camlink's status thread
// would: refusals while the link is down, the attributes re-read and one signal on its return.
TEST_F(CameraEmulator, StatusReportsDriveTheReconnectionState) {
  Start("");
  int reconnected = 0;
  QObject::connect(&window, &MainWindow::CameraReconnectS, &window, [&](SqHandle) { ++reconnected; });
  ASSERT_TRUE(camera->open(1));
  CameraStatus status{3, 0};
  Camera::OnStatus(&status, camera.get());
  EXPECT_TRUE(Logged("#W" + Id("Device reconnection in progress")));
  EXPECT_TRUE(camera->reconnecting);
  const int lines = UserLog().size();
  EXPECT_FALSE(camera->SetIntValue(1005, 3));
  EXPECT_EQ(UserLog().size(), lines);
  EXPECT_FALSE(camera->ModifyIp("198.51.100.11", "255.255.255.0", "198.51.100.254"));
  EXPECT_TRUE(Logged("#WDevice reconnection, operation failed: Modify IP"));
  int value = 0;
  EXPECT_EQ(camera->SpecialControl("GetObstacleIO", &value), QZ_E_RECONNECTING);
  EXPECT_FALSE(camera->start());
  EXPECT_TRUE(Logged("#W" + Id("Device reconnection, start flow failed")));

  // The status thread re-reads every attribute; the window hears of it once, queued.
  std::thread status_thread([&]() {
    CameraStatus back{4, 0};
    Camera::OnStatus(&back, camera.get());
  });
  EXPECT_TRUE(PumpUntil([&]() { return Logged("#G" + Id("Device reconnected successfully")); }, 20s));
  status_thread.join();
  EXPECT_TRUE(PumpUntil([&]() { return reconnected == 1; }, 5s));
  EXPECT_FALSE(camera->reconnecting);
  EXPECT_TRUE(camera->attributes_ready);
  EXPECT_EQ(UserLog().filter("Device attribute update completed").size(), 2);
  // Any other status only ends the reconnection, silently.
  Camera::OnStatus(&status, camera.get());
  CameraStatus other{2, 0};
  const int before = UserLog().size();
  Camera::OnStatus(&other, camera.get());
  EXPECT_FALSE(camera->reconnecting);
  EXPECT_EQ(UserLog().size(), before);
  EXPECT_EQ(reconnected, 1);
}

TEST_F(CameraEmulator, SilentCameraIsReconnected) {
  Start("");
  int reconnected = 0;
  QObject::connect(&window, &MainWindow::CameraReconnectS, &window, [&](SqHandle) { ++reconnected; });
  ASSERT_TRUE(camera->open(1));
  emulator->Signal(SIGSTOP);
  ASSERT_TRUE(WaitLogged("#W" + Id("Device reconnection in progress"), 20s));
  const int lines = UserLog().size();
  EXPECT_FALSE(camera->SetIntValue(1005, 3));
  EXPECT_EQ(UserLog().size(), lines);
  emulator->Signal(SIGCONT);
  ASSERT_TRUE(WaitLogged("#G" + Id("Device reconnected successfully"), 30s));
  EXPECT_TRUE(PumpUntil([&]() { return reconnected == 1; }, 5s));
}

TEST_F(CameraEmulator, GatewayAddressIsRefused) {
  Start("");
  ASSERT_TRUE(camera->open(1));
  EXPECT_FALSE(camera->ModifyIp("198.51.100.1", "255.255.255.0", "198.51.100.254"));
  EXPECT_TRUE(Logged("#WThe gateway IP address cannot be set"));
  EXPECT_EQ(EventCount("forceip_received"), 0);
}

// An open main-family camera takes its new address as its persistent address registers.
TEST_F(CameraEmulator, AddressChangeReachesTheCamera) {
  Start("");
  ASSERT_TRUE(camera->open(1));
  EXPECT_TRUE(camera->ModifyIp("198.51.100.10", "255.255.255.0", "198.51.100.254"));
  EXPECT_TRUE(PumpUntil([&]() { return EventCount("register_written", "0x0000064C") == 1; }, 5s));
  EXPECT_EQ(EventCount("forceip_received"), 0);
}

// The setting's capability text leaves the gain unwritable: Camlink refuses the write itself.
TEST_F(CameraEmulator, WriteOfAnUnsupportedFeatureIsReported) {
  Start(R"({"memory": {"CAPABILITY_ADDR": {"json": {"capability_list": [
      {"tof_gain": {"min": 0, "max": 100, "support": 0}}, {"first_exposure": {"min": 0, "max": 4095, "support": 1}}]}}}})");
  ASSERT_TRUE(camera->open(1));
  EXPECT_FALSE(camera->SetIntValue(1005, 7));
  EXPECT_TRUE(Logged("#ISet GAIN: This feature is not supported"));
  EXPECT_FALSE(Logged("#ISet GAIN Success"));
  EXPECT_EQ(EventCount("register_written", "0x10002044"), 0);
  EXPECT_TRUE(camera->SetIntValue(1001, 100));  // a writable feature still is
}

// Firmware of this date announces no image sizes: the SDK streams to learn them when the wrapper
// reads them, and the camera refuses to stream once. The open fails and closes the camera in the SDK
// again (control released); once the camera streams, a new open starts afresh and succeeds.
TEST_F(CameraEmulator, OpenWhoseAttributeReadFailsClosesTheCameraAgain) {
  Start(R"({"identity": {"firmware": "1.4.0.0_230320"},
            "faults": [{"command": "WRITEREG", "address": "0x10000000", "action": "status", "status": "0x8006",
                        "times": 1}]})");
  EXPECT_FALSE(camera->open(1));
  EXPECT_FALSE(camera->opened);
  EXPECT_TRUE(Logged("#W" + Id("Device failed to obtain attribute")));
  EXPECT_TRUE(PumpUntil([&]() { return EventCount("privilege_released") == 1; }, 5s));
  EXPECT_FALSE(Logged("#IDevice Opened"));
  ASSERT_TRUE(camera->open(1));
  EXPECT_TRUE(Logged("#IDevice Opened"));
  EXPECT_TRUE(camera->attributes_ready);
}

// Camlink's frame thread hands every frame to the wrapper while the GUI thread reads the copies, the
// cached values and the point value; the copies have the camera's sizes. With QZ_STREAM_SECONDS=10
// this is the ThreadSanitizer run of the wrapper.
TEST_F(CameraEmulator, FramesReachTheWrapperWhileTheGuiReadsThem) {
  Start(R"({"profile": "quick_start"})");
  OpenAndStart();
  EXPECT_TRUE(Logged("#IDevice startup successful"));
  ASSERT_TRUE(PumpUntil([&]() { return !camera->GetImage(1).second.empty(); }, 20s)) << camera->frame_count;
  const uint32_t first = camera->frame_count;
  QElapsedTimer reading;
  reading.start();
  int reads = 0;
  while (reading.elapsed() < StreamSeconds() * 1000 || camera->frame_count < first + 10) {
    ASSERT_LT(reading.elapsed(), StreamSeconds() * 1000 + 20000) << camera->frame_count;
    const auto depth = camera->GetImage(0);
    const cv::Mat amp = camera->GetImage(1).second;
    ASSERT_EQ(depth.second.cols, 640);
    ASSERT_EQ(depth.second.rows, 480);
    ASSERT_EQ(depth.second.type(), CV_16UC1);
    ASSERT_EQ(amp.size(), depth.second.size());
    EXPECT_GT(depth.first, 0u);
    EXPECT_TRUE(camera->GetImage(2).second.empty());  // no 2-D stream
    camera->GetImage(3);
    camera->get_data(4);
    camera->get_point_val(320, 240);
    camera->GetIntValue(1510, false);
    camera->ImagesInSync();
    ++reads;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // At least one read beside each of two frames (under ThreadSanitizer a pass takes long).
  EXPECT_GE(reads, 2);
  EXPECT_EQ(camera->error_frame_count, 0u);
  EXPECT_TRUE(camera->stop());
  EXPECT_FALSE(camera->streaming);
  EXPECT_TRUE(Logged("#IThe device has stopped streaming"));
  EXPECT_TRUE(PumpUntil([&]() { return EventCount("stream_stopped") == 1; }, 5s));
  EXPECT_TRUE(camera->close());
}

// The pallet application (mode 1065 = 2) sends 1,024 result bytes a frame: the block handed out is
// the record's 32,784 bytes, the payload followed by zeros; the other modes' blocks stay zero.
TEST_F(CameraEmulator, PalletResultOfTheCameraIsHandedOutWhole) {
  Start(R"({"profile": "quick_start", "features": {"1065": 2}})");
  OpenAndStart();
  const AppResultBlockPtr block = WaitForBlock(4, [](const AppResultBlock& b) { return b.data()[0] != 0 || b.data()[1] != 0; });
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->size(), AppResultBlock::kPalletSize);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(block->data()[i], uint8_t(block->data()[0] + i)) << i;
  for (size_t i = 1024; i < block->size(); ++i) ASSERT_EQ(block->data()[i], 0) << i;
  for (int type : {5, 6, 7}) {
    const AppResultBlockPtr other = camera->get_data(type).second;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::count(other->data(), other->data() + other->size(), 0), long(other->size())) << type;
  }
  EXPECT_EQ(camera->GetImage(4).second.empty(), true);
  EXPECT_EQ(camera->get_point_val(-1, 5), (std::array<float, 3>{0, 0, 0}));
}

// The obstacle application 2.0 (mode 4): its points and boxes live in Camlink's block, the wrapper's
// copy holds copies of them, pointed at by the copy.
TEST_F(CameraEmulator, ObstacleResultOfTheCameraKeepsItsPointsAndBoxes) {
  constexpr uint32_t kPoints = 3, kBoxes = 2;
  Start(R"({"profile": "quick_start", "registers": {"0x1000005C": {"max": 4}}, "features": {"1065": 4},
            "stream": {"avoidance": {"points": 3, "boxes": 2}}})");
  OpenAndStart();
  const auto word = [](const uint8_t* at) { uint32_t v; std::memcpy(&v, at, 4); return v; };
  const auto pointer = [](const uint8_t* at) { const uint8_t* p; std::memcpy(&p, at, sizeof p); return p; };
  const AppResultBlockPtr block = WaitForBlock(7, [&](const AppResultBlock& b) { return word(b.data() + 32) != 0; });
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->size(), AppResultBlock::kObstacle2Size);
  const uint8_t* b = block->data();
  // Payload byte at offset o is (o + c) & 0xFF; the header (payload offset 4) is at 4 in the block.
  const uint8_t c = uint8_t(b[4] - 4);
  EXPECT_EQ(word(b), 0u);
  EXPECT_EQ(word(b + 20), kPoints);
  EXPECT_EQ(word(b + 32), kBoxes);
  const uint8_t* points = pointer(b + 24);
  const uint8_t* boxes = pointer(b + 40);
  ASSERT_NE(points, nullptr);
  ASSERT_NE(boxes, nullptr);
  for (size_t i = 0; i < 16 * kPoints; ++i) ASSERT_EQ(points[i], uint8_t(24 + i + c)) << i;
  for (size_t i = 0; i < 1688 * kBoxes; ++i) ASSERT_EQ(boxes[i], uint8_t(28 + 16 * kPoints + i + c)) << i;
  const size_t tail = 28 + 16 * kPoints + 1688 * kBoxes;
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(b[48 + i], uint8_t(tail + i + c)) << i;
  EXPECT_TRUE(camera->stop());
}

#endif

}  // namespace
