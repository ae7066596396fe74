// The live display: label texts and colours, result texts, the location status section, the value
// under a view's cursor, and ShowImg driving the views from a Camera fed hand-made frames.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "camera_wrapper.h"
#include "img_label.h"
#include "live_display.h"
#include "main_window.h"
#include "shell_support.h"
#include "ui_mainwindow.h"

namespace {

// Used both as the key in cameraMap and as the handle of every delivered frame, so the callback's
// frames reach this camera.
constexpr SqHandle kHandle = 0x00a1b2c3d4e5ULL;

TEST(LiveDisplayLabels, RateTemperatureAndResultTexts) {
  LanguageGuard english(0);
  struct RateCase {
    float rate;
    const char* text;
    const char* sheet;
  };
  const RateCase rates[] = {
      {12.4f, "Depth: 12", "QLabel{background-color:rgb(48,120,48);}"},
      {11.5f, "Depth: 12", "QLabel{background-color:rgb(48,120,48);}"},
      {5.6f, "Depth:  6", "QLabel{background-color:rgb(100,100,48);}"},
      {5.4f, "Depth:  5", "QLabel{background-color:rgb(120,48,48);}"},
      {std::numeric_limits<float>::quiet_NaN(), "Depth:  0", "QLabel{background-color:rgb(120,48,48);}"},
  };
  QLabel label;
  for (const RateCase& c : rates) {
    // Rounding works half away from zero (11.5 gives 12) and NaN gives 0. The number is padded to
    // two places, and 6 still gets the middle colour while 5 gets the red one.
    ShowRateLabel(&label, "Depth: %1", RoundedRate(c.rate));
    EXPECT_EQ(label.text(), c.text) << c.rate;
    EXPECT_EQ(label.styleSheet(), c.sheet) << c.rate;
  }
  EXPECT_EQ(TemperatureText(41.26f), QString::fromUtf8("Temperature: 41.3 ℃"));
  // An unlisted obstacle status such as -7 is reported with -99 in place of its own value.
  EXPECT_EQ(ObstacleStatusText(-7), "Unknown error: -99");
  EXPECT_EQ(ObstacleStatusText(-3), "AvNoPointInRange: -3");
  EXPECT_EQ(PalletStatusText(-6), "Unknown error");
  EXPECT_EQ(PalletStatusText(-5), "No tray crossbar detected");
  EXPECT_EQ(LocationStatusText(15), "Status: Unknown: ");
  EXPECT_EQ(LocationStatusText(23), "Laser pose data timeout");
  // Set directly here, without the dialog, to check that the same helpers answer in Chinese.
  UiLanguage = 1;
  EXPECT_EQ(TemperatureText(41.26f), QString::fromUtf8("温度: 41.3 ℃"));
  EXPECT_EQ(ObstacleStatusText(-7), QString::fromUtf8("未定义的错误"));
  EXPECT_EQ(PalletStatusText(-5), QString::fromUtf8("未检测到托盘横杆: "));
}

// A location status section: flags record, map name record, laser record.
std::vector<uint8_t> Section(int32_t l1, uint8_t flags, const std::string& name, int32_t l3, size_t beams,
                             size_t length = 0) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  // l1 counts its own 4-byte length field, so l1 - 4 flag bytes follow, and none when l1 is 4 or
  // less. Only the first of them carries flags.
  put(&l1, 4);
  std::vector<uint8_t> flag_bytes(size_t(std::max(0, l1 - 4)), 0);
  if (!flag_bytes.empty()) flag_bytes[0] = flags;
  put(flag_bytes.data(), flag_bytes.size());
  // The name record's length also counts its 4-byte field. l3, by contrast, is written as given so
  // the cases can misstate it.
  const int32_t l2 = int32_t(name.size() + 4);
  put(&l2, 4);
  put(name.data(), name.size());
  put(&l3, 4);
  // Five header floats and then one per beam, valued 0.5, 1.5 and so on, so the parsed header and
  // ranges can be checked by value.
  for (size_t i = 0; i < 5 + beams; ++i) {
    const float v = float(i) + 0.5f;
    put(&v, 4);
  }
  // Pads with zeros up to length. It never truncates, so cuts are made by the length handed to the
  // parser instead.
  bytes.resize(std::max(bytes.size(), length), 0);
  return bytes;
}

TEST(LiveDisplayLocation, SectionRecordsAreReadWithinTheirBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> section;
    size_t length;  // bytes handed to the parser; 0: all of them
    bool odom, laser, spare4;
    std::string map;
    size_t ranges;
  };
  // The complete case is 5 + 8 + 4 + 32 = 49 bytes. Flags 0x15 set bits 0, 2 and 4, which read as
  // odom, laser and spare 4, while 0x02 sets none of them. An l3 of 36 covers the 5 header floats
  // and 3 ranges.
  const std::vector<Case> cases = {
      {"complete", Section(5, 0x15, "hall", 4 + 4 * 8, 3), 0, true, true, true, "hall", 3},
      {"header only", Section(12, 0x02, "m", 24, 0), 0, false, false, false, "m", 0},
      {"no flag byte", Section(4, 0xFF, "m", 28, 1), 0, false, false, false, "m", 1},
      {"flags record too long", Section(13, 0x07, "m", 28, 1), 0, false, false, false, "", 0},
      {"laser record past the end", Section(5, 0x04, "m", 4 + 4 * 8, 3), 5 + 5 + 4 + 4 * 7, false, true, false,
       "m", 0},
      {"laser record too long", Section(5, 0x04, "m", 32768, 3), 0, false, true, false, "m", 0},
      {"short laser data", Section(5, 0x04, "m", 20, 0), 0, false, true, false, "m", 0},
      {"cut in the name", Section(5, 0x01, "hall", 24, 0), 5 + 6, true, false, false, "", 0},
      {"nothing", {}, 0, false, false, false, "", 0},
  };
  for (const Case& c : cases) {
    // The laser cut of 42 bytes leaves 7 of the 8 floats that l3 promises, so no ranges are read
    // although the flags are. The name cut of 11 bytes stops 2 bytes into "hall", so the map stays
    // empty.
    const size_t length = c.length != 0 ? c.length : c.section.size();
    // The empty case passes a null pointer with length 0.
    const LocationStatus s = ParseLocationStatus(c.section.empty() ? nullptr : c.section.data(), length);
    EXPECT_EQ(s.odom_online, c.odom) << c.name;
    EXPECT_EQ(s.laser_online, c.laser) << c.name;
    EXPECT_EQ(s.spare_flag_4, c.spare4) << c.name;
    EXPECT_EQ(s.map_name, c.map) << c.name;
    EXPECT_EQ(s.ranges.size(), c.ranges) << c.name;
  }
  const std::vector<uint8_t> full = Section(5, 0x04, "m", 4 + 4 * 8, 3);
  const LocationStatus s = ParseLocationStatus(full.data(), full.size());
  EXPECT_EQ(s.laser_header, (std::array<float, 5>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f}));
  EXPECT_EQ(s.ranges, (std::vector<float>{5.5f, 6.5f, 7.5f}));
}

TEST(LiveDisplayCursor, ValueUnderTheCursorByImageType) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    cv::Mat image;
    int x, y;
    uint16_t value;
  };
  // The float 70000.9 truncates to 70000, whose low 16 bits are 4464, and -1.5 gives 0xFFFF. Index
  // y * cols + x is used, so (4, 0) on 3 columns reads row 1, column 1, while (0, 2) reaches 6,
  // past the 6 elements, and gives 0.
  const std::vector<Case> cases = {
      {"16-bit", cv::Mat(2, 3, CV_16UC1, cv::Scalar(4321)), 2, 1, 4321},
      {"8-bit", cv::Mat(2, 3, CV_8UC1, cv::Scalar(200)), 0, 0, 200},
      {"float truncated", cv::Mat(2, 3, CV_32FC1, cv::Scalar(70000.9)), 1, 1, uint16_t(70000 & 0xFFFF)},
      {"negative float", cv::Mat(2, 3, CV_32FC1, cv::Scalar(-1.5)), 1, 1, 0xFFFF},
      {"not a number", cv::Mat(2, 3, CV_32FC1, cv::Scalar(nan)), 1, 1, 0},
      {"huge float", cv::Mat(2, 3, CV_32FC1, cv::Scalar(3.0e38)), 1, 1, 0},
      {"linear index wraps rows", cv::Mat(2, 3, CV_16UC1, cv::Scalar(7)), 4, 0, 7},
      {"past the end", cv::Mat(2, 3, CV_16UC1, cv::Scalar(7)), 0, 2, 0},
      {"negative", cv::Mat(2, 3, CV_16UC1, cv::Scalar(7)), -1, 0, 0},
      {"colour", cv::Mat(2, 3, CV_8UC3, cv::Scalar(7, 7, 7)), 0, 0, 0},
      {"empty", cv::Mat(), 0, 0, 0},
  };
  for (const Case& c : cases) {
    CursorProbe probe;
    probe.cursor_x = c.x;
    probe.cursor_y = c.y;
    // Preset to 99 so that the cases expecting 0 prove the value was overwritten and not left
    // alone.
    probe.cursor_value = 99;
    UpdateCursorValue(c.image, probe);
    EXPECT_EQ(probe.cursor_value, c.value) << c.name;
  }
}

QzDeviceInfo Device() { return ListedCamera(kHandle, "CAM-D"); }

// A shown window with its three views and one streaming camera in passive framing. The camera's
// flags are set by hand; frames come through its frame callback.
class LiveDisplay : public testing::Test {
 protected:
  LiveDisplay() {
    window.accessLevel = 0;
    window.cloudFps = 60;
    camera = std::make_shared<Camera>(Device(), &window);
    // Mode 1 is the passive framing named above. With attributes_ready set by hand the display
    // path treats the camera as set up without asking the SDK.
    camera->frame_mode = 1;
    camera->attributes_ready = true;
    window.cameraMap[kHandle] = camera;
    window.currentHandle = kHandle;
    ui()->checkRgb->setChecked(true);
    ui()->checkDepthImg->setChecked(true);
    ui()->checkAmpImg->setChecked(true);
    ui()->checkTofPoint->setChecked(false);
    ui()->checkBox_img_sync->setChecked(false);
    ui()->checkBox_qzpl->setChecked(false);
    ui()->checkBox_linkage->setChecked(false);
    // Shown so that isVisible checks on the views hold.
    window.show();
    // The views in the grid, as the three view toggles place them.
    for (QWidget* view : {static_cast<QWidget*>(window.depthView), static_cast<QWidget*>(window.ampView),
                          static_cast<QWidget*>(window.rgbView)})
      window.ArrangeViews(view, true);
  }
  // Marks the camera closed before the members, and with them the window, are destroyed.
  ~LiveDisplay() override { camera->opened = false; }

  Ui::MainWindow* ui() { return window.form(); }
  void Start() {
    camera->opened = true;
    camera->streaming = true;
  }
  // Delivers a frame as Camlink's frame thread would (with the camera reading as closed meanwhile,
  // so that the callback asks the SDK nothing).
  void Deliver(uint64_t depth_stamp = 1000, uint64_t amp_stamp = 1000, uint64_t rgb_stamp = 1000,
               const void* app = nullptr) {
    FrameInfo frame{};
    frame.handle = kHandle;
    // Each image is 2 x 2 of 16-bit values, read row by row: depth 10, 20 on top and 30, 40 below.
    frame.depth_data = {CV_16U, 2, 2, 1, depth.data(), depth_stamp, 0};
    frame.amp_data = {CV_16U, 2, 2, 1, amp.data(), amp_stamp, 0};
    frame.rgb_data = {CV_8U, rgb_cols, rgb_rows, 3, rgb.data(), rgb_stamp, 0};
    frame.app_data.data = const_cast<void*>(app);
    // The colour data is handed over in a scratch copy that is overwritten with 0x55 after the
    // callback, so a view that kept the pointer instead of copying would show 0x55.
    std::vector<uint8_t> sdk_rgb = rgb;
    frame.rgb_data.data = sdk_rgb.data();
    // opened is restored afterwards, so Start's state survives delivery.
    const bool was_open = camera->opened;
    camera->opened = false;
    Camera::OnFrame(&frame, camera.get());
    camera->opened = was_open;
    std::fill(sdk_rgb.begin(), sdk_rgb.end(), 0x55);  // the SDK's buffer changes after the callback
  }
  // DirectConnection runs ShowImg synchronously, so its effects are visible on return.
  void Tick() { ASSERT_TRUE(QMetaObject::invokeMethod(&window, "ShowImg", Qt::DirectConnection)); }
  cv::Mat Depth() { return window.depthView->CopyColouredImage(); }

  std::vector<uint16_t> depth = {10, 20, 30, 40};
  std::vector<uint16_t> amp = {400, 800, 1200, 1600};
  int rgb_cols = 64, rgb_rows = 36;
  std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(64 * 36 * 3), 0);
  MainWindow window;
  CameraPtr camera;
};

TEST_F(LiveDisplay, FrameIsShownOnceAndOnlyFromAReadyCamera) {
  LanguageGuard english(0);
  Deliver();
  // The frame is there but the camera is neither opened nor streaming, so nothing is drawn.
  // Reconnecting, a current handle of 0 and a held displayLock each block the tick in the same
  // way.
  Tick();  // open, but neither opened nor streaming
  EXPECT_TRUE(Depth().empty());
  Start();
  camera->reconnecting = true;
  Tick();
  EXPECT_TRUE(Depth().empty());
  camera->reconnecting = false;
  window.currentHandle = 0;
  Tick();
  EXPECT_TRUE(Depth().empty());
  window.currentHandle = kHandle;
  window.displayLock = true;  // a tick that is still running further out
  Tick();
  EXPECT_TRUE(Depth().empty());
  window.displayLock = false;

  Tick();
  // A completed tick releases the lock it took.
  EXPECT_FALSE(window.displayLock);
  ASSERT_EQ(Depth().size(), cv::Size(2, 2));
  // Amplitude follows the same rule: 800 at (0, 1) gives grey 200, that is 800 / 4.
  EXPECT_EQ(Depth().at<cv::Vec3b>(1, 1), cv::Vec3b(10, 10, 10));  // range 0..0: grey of 40 / 4
  EXPECT_EQ(window.ampView->CopyColouredImage().at<cv::Vec3b>(0, 1), cv::Vec3b(200, 200, 200));
  EXPECT_EQ(window.rgbView->CopyColouredImage().size(), cv::Size(64, 36));
  // The cursor starts at (0, 0), so the labels show depth 10 and amplitude 400, right-aligned.
  EXPECT_EQ(ui()->labl_d_cur_val->text(), "DEP:   10");
  EXPECT_EQ(ui()->labl_a_cur_val->text(), "AMP:  400");
  EXPECT_EQ(ui()->label_cam_frame_info->text(), "Frame count: 1, Error frame count: 0");
  EXPECT_TRUE(ui()->label_depth_fps->text().startsWith("Depth: "));
  EXPECT_TRUE(ui()->label_temperature->text().startsWith("Temperature: "));

  // A second tick for the same frame redraws nothing: the new range shows only with the next frame.
  window.depthView->SetMinMax(10, 40);
  Tick();
  EXPECT_EQ(Depth().at<cv::Vec3b>(1, 1), cv::Vec3b(10, 10, 10));
  Deliver();
  Tick();
  // With the range 10 to 40, the minimum 10 maps to black and 40 to the colour at the top of the
  // range.
  EXPECT_EQ(Depth().at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(Depth().at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 3));
  EXPECT_EQ(ui()->label_cam_frame_info->text(), "Frame count: 2, Error frame count: 0");

  // A view whose box is off keeps its image.
  ui()->checkDepthImg->setChecked(false);
  window.depthView->SetMinMax(0, 0);
  Deliver();
  Tick();
  // The new frame and the reset range leave the unchecked depth view unchanged.
  EXPECT_EQ(Depth().at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 3));
}

TEST_F(LiveDisplay, ImageSyncHoldsBackFramesWithStampsApart) {
  Start();
  ui()->checkBox_img_sync->setChecked(true);
  // Colour stamped 51 away from the others is held back, and shown_frame_time stays behind
  // frame_time because the frame was not taken. At 50 apart the same frame is shown.
  Deliver(1000, 1000, 1051);
  Tick();
  EXPECT_TRUE(Depth().empty());
  EXPECT_NE(camera->shown_frame_time, camera->frame_time);
  {
    std::lock_guard<std::mutex> lock(camera->frame_lock);
    camera->rgb_stamp = 1050;
  }
  Tick();  // the same frame, now in sync
  EXPECT_EQ(Depth().size(), cv::Size(2, 2));
  // In active framing the box has no effect.
  window.depthView->SetMinMax(10, 40);
  Deliver(1000, 1000, 5000);
  // In mode 0 a 4000 gap is shown at once and drawn with the new 10 to 40 range.
  camera->frame_mode = 0;
  Tick();
  EXPECT_EQ(Depth().at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 3));
}

// Mode 1 result with status -7 and one box: left 64, right 128 (of 640), top 36, bottom 72 (of 360).
struct ObstacleRecord {
  // The result block holds the status at byte 0, the box count at 32 and, at 40, an 8-byte pointer
  // to box data. In that box data the edges lie at offsets 96, 100, 108 and 112.
  ObstacleRecord(int32_t status, uint32_t count) : box(120, 0) {
    bytes.assign(AppResultBlock::kObstacleSize, 0);
    const float left = 64, right = 128, top = 36, bottom = 72;
    std::memcpy(&box[96], &left, 4);
    std::memcpy(&box[100], &right, 4);
    std::memcpy(&box[108], &top, 4);
    std::memcpy(&box[112], &bottom, 4);
    const void* pointer = box.data();
    std::memcpy(&bytes[0], &status, 4);
    std::memcpy(&bytes[32], &count, 4);
    std::memcpy(&bytes[40], &pointer, 8);
  }
  std::vector<uint8_t> box;
  std::vector<uint8_t> bytes;
};

TEST_F(LiveDisplay, ObstacleBoxesComeFromTheCopiedBlock) {
  LanguageGuard english(0);
  CameraProbe::SetMode(*camera, 1);
  Start();
  window.accessLevel = 1;
  ObstacleRecord record(-7, 1);
  Deliver(1000, 1000, 1000, record.bytes.data());
  // The box is still drawn after its source is wiped, so the callback must have copied the boxes
  // before returning.
  std::fill(record.box.begin(), record.box.end(), 0xFF);  // the SDK's boxes are gone after the callback
  Tick();
  ASSERT_TRUE(window.rgbView->isVisible());
  EXPECT_EQ(ui()->lineEdit_avo_status->text(), "Unknown error: -99");
  EXPECT_EQ(ui()->edt_ob_out->text(), "0");
  // The box on the 64 x 36 colour image: the rectangle (6, 3, 6 x 4), green, two pixels thick.
  const cv::Mat shown = window.rgbView->ViewImage();
  ASSERT_EQ(shown.size(), cv::Size(64, 36));
  // Scaled by 64/640 and 36/360, the edges 6.4, 12.8, 3.6 and 7.2 truncate to x 6 to 12 and y 3 to
  // 7, giving the 6 x 4 rectangle.
  EXPECT_EQ(shown.at<cv::Vec3b>(3, 6), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(shown.at<cv::Vec3b>(6, 11), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(shown.at<cv::Vec3b>(20, 40), cv::Vec3b(0, 0, 0));
  // The coloured image (what saves and the cloud take) has no box.
  EXPECT_EQ(window.rgbView->CopyColouredImage().at<cv::Vec3b>(3, 6), cv::Vec3b(0, 0, 0));

  // An absurd count reaches the view as no boxes; at level 0 the colour view draws none.
  for (const auto& [count, level] : std::vector<std::pair<uint32_t, int>>{{1000000000u, 1}, {1u, 0}}) {
    // A count of 1000000000 at level 1 and a count of 1 at level 0 both leave the corner pixel
    // black, and status 0 reads as Normal.
    window.accessLevel = level;
    ObstacleRecord again(0, count);
    Deliver(1000, 1000, 1000, again.bytes.data());
    Tick();
    EXPECT_EQ(window.rgbView->ViewImage().at<cv::Vec3b>(3, 6), cv::Vec3b(0, 0, 0)) << count;
    EXPECT_EQ(ui()->lineEdit_avo_status->text(), "Normal");
  }
}

TEST_F(LiveDisplay, PalletTextNeedsTheCloud) {
  LanguageGuard english(0);
  CameraProbe::SetMode(*camera, 2);
  Start();
  std::vector<uint8_t> block(AppResultBlock::kPalletSize, 0);
  const int32_t status = -6;
  const float pose[3] = {1.5f, -2.0f, 90.0f};
  // The pallet block holds the status at byte 0 and, from byte 4, three floats for x, y and yaw.
  std::memcpy(&block[0], &status, 4);
  std::memcpy(&block[4], pose, 12);
  Deliver(1000, 1000, 1000, block.data());
  Tick();  // the XYZ box is off: no text
  EXPECT_EQ(ui()->label_pallet_out->text(), QString());

  ui()->checkTofPoint->setChecked(true);
  {
    std::lock_guard<std::mutex> lock(camera->frame_lock);
    // Written under frame_lock because the display reads xyz_image under that lock. The XYZ label
    // shows the values at cursor (0, 0).
    camera->xyz_image = cv::Mat(2, 2, CV_32FC3, cv::Scalar(1.0f, 2.0f, 3.0f));
  }
  Deliver(1000, 1000, 1000, block.data());
  Tick();
  EXPECT_EQ(ui()->label_pallet_out->text(),
            QString::fromUtf8("Pallet locate output: \nUnknown error\nx:   1.5 mm\ny:   -2 mm\nyaw:   90 °"));
  EXPECT_EQ(ui()->label_xyz_cur_val->text(), "x:    1.0 y:    2.0 z:    3.0");
}

TEST_F(LiveDisplay, HiddenDepthViewIsRefreshedToColourTheCloud) {
  Start();
  ui()->checkTofPoint->setChecked(true);
  ui()->checkDepthImg->setChecked(false);
  ui()->checkRgb->setChecked(false);
  // Depth is unchecked and hidden, yet the cloud still needs it, so its image is made. The colour
  // view, also off and hidden, gets no image.
  window.depthView->hide();
  window.rgbView->hide();
  {
    std::lock_guard<std::mutex> lock(camera->frame_lock);
    camera->xyz_image = cv::Mat(2, 2, CV_32FC3, cv::Scalar(4.0f, 5.0f, 6.0f));
  }
  Deliver();
  Tick();
  EXPECT_EQ(Depth().size(), cv::Size(2, 2));
  EXPECT_EQ(ui()->labl_d_cur_val->text(), "DEP:   10");
  EXPECT_EQ(ui()->label_xyz_cur_val->text(), "x:    4.0 y:    5.0 z:    6.0");
  EXPECT_TRUE(window.rgbView->CopyColouredImage().empty());
}

TEST_F(LiveDisplay, RangeEditorsSetTheViews) {
  // Only these two editors are wired here. Each one sets only its own view's range and orders
  // reversed bounds, so 700 and 200 become 200 to 700.
  QObject::connect(ui()->spinBox_amp_max, SIGNAL(editingFinished()), &window, SLOT(edit_image_ctrl()));
  QObject::connect(ui()->spinBox_depth_min, SIGNAL(editingFinished()), &window, SLOT(edit_image_ctrl()));
  ui()->spinBox_depth_min->setValue(700);
  ui()->spinBox_depth_max->setValue(200);
  ui()->spinBox_amp_min->setValue(300);
  ui()->spinBox_amp_max->setValue(100);
  emit ui()->spinBox_depth_min->editingFinished();
  EXPECT_EQ(window.ampView->RangeMax(), 0);
  EXPECT_EQ(window.depthView->RangeMin(), 200);
  EXPECT_EQ(window.depthView->RangeMax(), 700);
  emit ui()->spinBox_amp_max->editingFinished();
  EXPECT_EQ(window.ampView->RangeMin(), 100);
  EXPECT_EQ(window.ampView->RangeMax(), 300);
  EXPECT_EQ(window.depthView->RangeMax(), 700);
}

// A cursor move in one view moves the views of the same size and shows the values under it.
TEST_F(LiveDisplay, CursorMovesTheViewsOfTheSameSizeAndShowsTheValues) {
  LanguageGuard english(0);
  Start();
  Deliver();
  Tick();
  // The coordinates truncate to (1, 1), the cell holding depth 40 and amplitude 1600. Only views
  // of the sender's 2 x 2 size follow.
  emit window.depthView->SendXYonMat(1.7f, 1.2f);
  EXPECT_EQ(window.ampView->probe.cursor_x, 1);
  EXPECT_EQ(window.ampView->probe.cursor_y, 1);
  EXPECT_EQ(window.rgbView->probe.cursor_x, 0) << "the colour view has another size";
  EXPECT_EQ(ui()->labl_d_cur_val->text(), "DEP:   40");
  EXPECT_EQ(ui()->labl_a_cur_val->text(), "AMP: 1600");

  // From the colour view of another size only its own probe moves.
  emit window.rgbView->SendXYonMat(30.0f, 20.0f);
  EXPECT_EQ(window.rgbView->probe.cursor_x, 30);
  EXPECT_EQ(window.depthView->probe.cursor_x, 1);
  // Another sender moves nothing.
  window.StatisNewXYData(0.0f, 0.0f);
  EXPECT_EQ(window.depthView->probe.cursor_x, 1);
}

TEST_F(LiveDisplay, ViewsReportTheirCursorToTheWindow) {
  for (ImgLabel* view : {window.depthView, window.ampView, window.rgbView})
    EXPECT_TRUE(QObject::disconnect(view, &ImgLabel::SendXYonMat, &window, &MainWindow::StatisNewXYData));
  EXPECT_EQ(window.depthView->toolTip(), "Dep");
  EXPECT_TRUE(window.isAncestorOf(window.rgbView));  // made by the window, placed in its grid
}

}  // namespace
