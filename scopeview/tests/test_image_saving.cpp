// Saving frames: which files a single save writes and what they hold, the log lines, the
// continuous save's pace, its stop and the single saves around it, and the pseudo-colour map.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <future>
#include <memory>
#include <vector>

#include "camera_wrapper.h"
#include "tools_support.h"
#include "ui_mainwindow.h"

namespace {

using namespace std::chrono_literals;

constexpr SqHandle kHandle = 0x00aabbccddeeULL;
constexpr const char* kFolder = "./data/CAMERA_1/";

class ImageSaving : public testing::Test {
 protected:
  void SetUp() override {
    QzDeviceInfo info{};
    info.handle = kHandle;
    ASSERT_TRUE(QDir().mkpath(kFolder));
    camera = std::make_shared<Camera>(info, &window);
    camera->save_dir = kFolder;
    camera->opened = true;
    camera->attributes_ready = true;
    camera->depth_image = cv::Mat(2, 2, CV_32FC1, cv::Scalar(123.4f));
    window.cameraMap[kHandle] = camera;
    window.currentHandle = kHandle;
    window.ApplyLanguage();  // the buttons' texts of the language
    Boxes(false, true, false, false);
  }
  void TearDown() override {
    wiring.reset();
    camera->opened = false;
    window.cameraMap.clear();
  }

  void Boxes(bool rgb, bool depth, bool amplitude, bool cloud) {
    Ui::MainWindow* form = window.form();
    form->checkRgb->setChecked(rgb);
    form->checkDepthImg->setChecked(depth);
    form->checkAmpImg->setChecked(amplitude);
    form->checkTofPoint->setChecked(cloud);
  }
  void Invoke(const char* slot) { ASSERT_TRUE(QMetaObject::invokeMethod(&window, slot)); }
  QStringList Files(const QString& pattern = "*") const {
    return QDir(kFolder).entryList({pattern}, QDir::Files, QDir::Name);
  }
  QString SnapText() const { return window.form()->pushButton_snap->text(); }

  LanguageGuard english{0};
  WorkingFolder folder;
  UserLog log{folder};
  MainWindow window;
  std::unique_ptr<SaverWiring> wiring = std::make_unique<SaverWiring>(window);
  CameraPtr camera;
};

TEST_F(ImageSaving, SingleSaveWritesTheCheckedImages) {
  struct Case {
    const char* name;
    bool rgb, depth, amplitude, cloud;
    bool colour_stream;
    QStringList suffixes;  // files written, in name order
  };
  const std::vector<Case> cases = {
      {"depth only", false, true, false, false, true, {"_d.pgm"}},
      {"nothing checked", false, false, false, false, true, {}},
      {"every image", true, true, true, false, true, {"_a.pgm", "_d.pgm", "_r.png"}},
      // No colour stream: no file and no line; the cloud needs the 3-D view, which has none here.
      {"no colour image, cloud without view", true, false, true, true, false, {"_a.pgm"}},
  };
  camera->amp_image = cv::Mat(2, 2, CV_8UC1, cv::Scalar(77));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& name : Files()) QFile::remove(QString(kFolder) + name);
    camera->rgb_image = c.colour_stream ? cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)) : cv::Mat();
    Boxes(c.rgb, c.depth, c.amplitude, c.cloud);
    QSignalSpy finished(wiring->saver(), &ImageSaver::finished);
    Invoke("ImgSave");
    ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 1; }, 10s));
    const QStringList files = Files();
    ASSERT_EQ(files.size(), c.suffixes.size()) << files.join(' ').toStdString();
    for (int i = 0; i < files.size(); ++i) {
      EXPECT_TRUE(QRegularExpression("^[0-9]{8}_[0-9]{9}" + QRegularExpression::escape(c.suffixes[i]) + "$")
                      .match(files[i]).hasMatch()) << files[i].toStdString();
      EXPECT_TRUE(PumpUntil([&]() { return log.Lines().contains("#ISave success, path: " + QString(kFolder) + files[i]); }, 5s))
          << files[i].toStdString();
    }
    EXPECT_EQ(SnapText().toStdString(), "start snap");
  }
  // 32-bit float depth is written as 16 bits times 10; the amplitude as it is.
  for (const QString& name : Files()) QFile::remove(QString(kFolder) + name);
  Boxes(false, true, true, false);
  QSignalSpy finished(wiring->saver(), &ImageSaver::finished);
  Invoke("ImgSave");
  ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 1; }, 10s));
  const cv::Mat saved = cv::imread(kFolder + Files("*_d.pgm").value(0).toStdString(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(saved.type(), CV_16UC1);
  EXPECT_EQ(saved.at<uint16_t>(0, 0), 1234);
  const cv::Mat amplitude = cv::imread(kFolder + Files("*_a.pgm").value(0).toStdString(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(amplitude.type(), CV_8UC1);
  EXPECT_EQ(amplitude.at<uint8_t>(1, 1), 77);
}

TEST_F(ImageSaving, NoSaveWithoutAnOpenCamera) {
  camera->opened = false;
  QSignalSpy requests(&window, &MainWindow::saveImageRequest);
  Invoke("ImgSave");
  Invoke("ImgMultiSave");
  window.currentHandle = kHandle + 1;
  camera->opened = true;
  Invoke("ImgSave");
  EXPECT_EQ(requests.size(), 0);
  EXPECT_EQ(SnapText().toStdString(), "start snap");
}

// The request takes the boxes and the cloud settings of the moment; a request of no frames saves
// nothing and still finishes.
TEST_F(ImageSaving, RequestFollowsTheBoxesAndCloudSettings) {
  struct Case {
    int unit, type, mode;  // combo indexes
    int32_t unit_field, binary, mode_field;
  };
  const std::vector<Case> cases = {{0, 0, 0, 0, 1, 1}, {1, 1, 1, 1, 0, 0}, {0, 1, 2, 0, 0, 2}};
  QSignalSpy requests(&window, &MainWindow::saveImageRequest);
  QSignalSpy finished(wiring->saver(), &ImageSaver::finished);
  Boxes(true, false, true, true);
  for (const Case& c : cases) {
    window.form()->comboBox_unit->setCurrentIndex(c.unit);
    window.form()->comboBox_save_type->setCurrentIndex(c.type);
    window.form()->comboBox_save_mode->setCurrentIndex(c.mode);
    Invoke("ImgSave");
    ASSERT_EQ(requests.size(), 1);
    const auto request = requests.takeFirst().value(1).value<Image_data_info>();
    EXPECT_EQ(request.save_count, 1u);
    EXPECT_TRUE(request.save_rgb && !request.save_depth && request.save_amplitude && request.save_cloud);
    EXPECT_EQ(request.cloud_info.unit, c.unit_field);
    EXPECT_EQ(request.cloud_info.binary, c.binary);
    EXPECT_EQ(request.cloud_info.mode, c.mode_field);
    EXPECT_TRUE(request.cloud_info.path.empty());
  }
  ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 3; }, 10s));
  for (const QString& name : Files()) QFile::remove(QString(kFolder) + name);
  Image_data_info none;
  none.save_depth = true;
  emit window.saveImageRequest(camera, none);
  ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 4; }, 10s));
  EXPECT_TRUE(Files().isEmpty());
}

// The saver first waits for the test; a single save (amplitude) and a continuous one (depth) queue
// behind. The single save's end leaves the continuous save running; a single save clicked meanwhile
// runs after it. The second snap click stops it after at most one more frame.
TEST_F(ImageSaving, ContinuousSaveKeepsItsPaceAndStopsOnTheSecondClick) {
  camera->amp_image = cv::Mat(2, 2, CV_8UC1, cv::Scalar(5));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(QMetaObject::invokeMethod(wiring->saver(), [released]() { released.wait(); }, Qt::QueuedConnection));
  QSignalSpy finished(wiring->saver(), &ImageSaver::finished);
  Boxes(false, false, true, false);
  Invoke("ImgSave");
  Boxes(false, true, false, false);
  Invoke("ImgMultiSave");
  EXPECT_EQ(SnapText().toStdString(), "stop snap");
  release.set_value();
  ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 1 && Files("*_d.pgm").size() >= 4; }, 20s))
      << Files().join(' ').toStdString();
  EXPECT_EQ(Files("*_a.pgm").size(), 1);
  EXPECT_EQ(SnapText().toStdString(), "stop snap");
  EXPECT_FALSE(wiring->saver()->stop_flag);

  Boxes(false, false, true, false);
  Invoke("ImgSave");
  const int at_stop = Files("*_d.pgm").size();
  Invoke("ImgMultiSave");
  EXPECT_EQ(SnapText().toStdString(), "stop snap");
  ASSERT_TRUE(PumpUntil([&]() { return finished.size() == 3; }, 10s));
  // The spy sees finished on the saver's thread; the window's slot runs queued on this one.
  EXPECT_TRUE(PumpUntil([&]() { return SnapText() == "start snap"; }, 5s));
  const QStringList frames = Files("*_d.pgm");
  EXPECT_LE(frames.size(), at_stop + 1);  // at most one more frame
  EXPECT_EQ(Files("*_a.pgm").size(), 2);   // the single save after the stop
  EXPECT_EQ(SnapText().toStdString(), "start snap");
  EXPECT_TRUE(wiring->saver()->stop_flag);

  // Frame n is written no sooner than 500 ms x n after the first: the pace is kept from the start.
  auto time = [&](int i) { return QDateTime::fromString(frames[i].left(18), "yyyyMMdd_hhmmsszzz"); };
  for (int n = 1; n < frames.size(); ++n)
    EXPECT_GE(time(0).msecsTo(time(n)), 500 * n - 20) << frames[n].toStdString();
}

TEST(JetColour, MapsZeroToBlackAndRunsThroughTheBands) {
  struct Case {
    float v;
    int r, g, b;
  };
  const std::vector<Case> cases = {{0.0f, 0, 0, 0},     {1.0f, 3, 0, 0},     {0.5f, 252, 255, 3},
                                   {0.01f, 0, 0, 15},    {0.2f, 0, 152, 255}, {0.6f, 255, 155, 0},
                                   {-0.5f, 0, 0, 0},    {2.0f, 3, 0, 0},     {std::nanf(""), 0, 0, 0}};
  for (const Case& c : cases) {
    unsigned char out[3] = {9, 9, 9};
    JetColor(c.v, out);
    EXPECT_EQ(out[0], c.r) << c.v;
    EXPECT_EQ(out[1], c.g) << c.v;
    EXPECT_EQ(out[2], c.b) << c.v;
  }
}

}  // namespace
