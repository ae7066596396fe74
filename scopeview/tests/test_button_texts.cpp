// The push buttons' texts (calibration, IO lines, raw image name, local filter file) and the
// buttons' transaction on a window whose current camera is marked open but unknown to Camlink, so
// that every camera call is refused: no network.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "button_driver.h"
#include "button_texts.h"
#include "camera_wrapper.h"
#include "shell_support.h"
#include "tools_support.h"
#include "ui_mainwindow.h"

namespace {

// Builds a 640x480 record whose K[i] is base + i. The record points into the caller's vector, so
// it is valid only while that vector lives unchanged; an empty vector gives a null array with a
// count of 0.
CameraIntrinsics Record(float base, int model, std::vector<float>* coefficients) {
  CameraIntrinsics record;
  record.width = 640;
  record.height = 480;
  for (int i = 0; i < 9; ++i) record.K[i] = base + static_cast<float>(i);
  record.distortion_model = model;
  record.coefficients = coefficients->empty() ? nullptr : coefficients->data();
  record.coefficient_count = static_cast<uint8_t>(coefficients->size());
  return record;
}

// Each absent record is named in the failure, in the fixed order 2D_INTRIC, 3D_INTRIC, 3D_EXTRIC,
// and a failed call leaves the output text as it was.
TEST(ButtonTexts, CalibrationNamesEveryMissingRecord) {
  LanguageGuard english(0);
  std::vector<float> none;
  const CameraIntrinsics record = Record(1, 5, &none);
  const float extrinsics[12] = {};
  struct Case {
    bool rgb, tof, extr;
    const char* line;
  };
  // rgb is the 2D intrinsic record, tof the 3D one and extr the extrinsics; for example {true,
  // false, false} lacks the last two, so those two names appear.
  const Case cases[] = {
      {true, false, false, "Failed to obtain extrinsic parameters 3D_INTRIC:null 3D_EXTRIC:null"},
      {false, true, true, "Failed to obtain extrinsic parameters 2D_INTRIC:null"},
      {false, false, false, "Failed to obtain extrinsic parameters 2D_INTRIC:null 3D_INTRIC:null 3D_EXTRIC:null"},
  };
  for (const Case& c : cases) {
    QString text = "untouched", failure;
    EXPECT_FALSE(CalibrationText(c.rgb ? &record : nullptr, c.tof ? &record : nullptr, c.extr ? extrinsics : nullptr,
                                 &text, &failure));
    EXPECT_EQ(failure, c.line);
    EXPECT_EQ(text, "untouched");
  }
  // Set directly; the guard at the top of the test restores the language held before it.
  UiLanguage = 1;
  QString text, failure;
  // Only the 3D intrinsic record is missing here, so the Chinese prefix is followed by that one
  // name alone.
  CalibrationText(&record, nullptr, extrinsics, &text, &failure);
  EXPECT_EQ(failure, QString::fromUtf8("获取外参失败 3D_INTRIC:null"));
}

// With K = 10..18 the text lists K[0], K[4], K[2] and K[5], that is 10, 14, 12 and 15. Model 7
// prints UNDEFINE and model 15 prints FISHEYE.
TEST(ButtonTexts, CalibrationTextListsTheRecordsInOrder) {
  LanguageGuard english(0);
  std::vector<float> coefficients{-0.125f, 0.5f};
  std::vector<float> none;
  const CameraIntrinsics rgb = Record(10, 7, &coefficients);
  const CameraIntrinsics tof = Record(20, 15, &none);
  float extrinsics[12];
  // Extrinsics are i/4. The rotation therefore starts at 0.0, and the last three values, 9/4, 10/4
  // and 11/4, are the translation 2.25, 2.5 and 2.75.
  for (int i = 0; i < 12; ++i) extrinsics[i] = static_cast<float>(i) / 4;
  QString text, failure;
  ASSERT_TRUE(CalibrationText(&rgb, &tof, extrinsics, &text, &failure));
  const QString expected_start =
      "2D intrinsic parameters: \r\n\t10.000000000\r\n\t14.000000000\r\n\t12.000000000\r\n\t15.000000000\r\n"
      "2D distortion coefficient: \r\n\t-0.125000000\r\n\t0.500000000\r\n2D distort model:UNDEFINE\r\n"
      // no coefficients: the header line alone
      "3D intrinsic parameters: \r\n\t20.000000000\r\n\t24.000000000\r\n\t22.000000000\r\n\t25.000000000\r\n"
      "3D distortion coefficient: \r\n3D distort model:FISHEYE\r\n3D rotation matrix: \r\n\t0.000000000\r\n";
  // Only the start and the end are spelled out, so the middle rotation values go unchecked.
  EXPECT_TRUE(text.startsWith(expected_start)) << text.toStdString();
  EXPECT_TRUE(text.endsWith("3D Translation vector: \r\n\t2.250000000\r\n\t2.500000000\r\n\t2.750000000\r\n"))
      << text.toStdString();
  // A count whose array is missing lists nothing.
  CameraIntrinsics broken = rgb;
  broken.coefficients = nullptr;
  ASSERT_TRUE(CalibrationText(&broken, &tof, extrinsics, &text, &failure));
  EXPECT_TRUE(text.contains("2D distortion coefficient: \r\n2D distort model:")) << text.toStdString();

  // Only 5, 14, 15 and 16 have names; any other model, 0 included, prints UNDEFINE.
  const std::pair<int, const char*> names[] = {{5, "RADTAN_5"},   {14, "RADTAN_14"}, {15, "FISHEYE"},
                                               {16, "SCARAMUZZA"}, {7, "UNDEFINE"},  {0, "UNDEFINE"}};
  for (const auto& [model, name] : names) EXPECT_EQ(DistortionModelName(model), name) << model;
}

// Builds the integer record that IoStatusText reads: its range, its bit value and whether it is
// supported.
QzIntValueInfo Io(int min, int max, int value, int support) {
  QzIntValueInfo record{};
  record.min_value = min;
  record.max_value = max;
  record.cur_value = value;
  record.support = support;
  return record;
}

// Line n reads bit n-1, and the range is cut to 1..31. For 0..40 holding 5 (0b101), bits 0 and 2
// set input1 and input3 high.
TEST(ButtonTexts, IoLinesFollowTheRecordsRange) {
  // Inputs 0..40 holding 5: lines 1 to 31, inputs 1 and 3 high.
  QString text = IoStatusText(Io(0, 40, 5, 1), Io(0, 0, 0, 0));
  // Header lines end in "\r\n" and entry lines in "\n", so after this split the headers keep a
  // trailing "\r".
  QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  // 33 lines: the INPUT header, 31 input lines and the output's not-supported line, which a
  // support of 0 produces.
  ASSERT_EQ(lines.size(), 33) << text.toStdString();
  EXPECT_EQ(lines[0], "INPUT\r");
  EXPECT_EQ(lines[1], "\tinput1: high");
  EXPECT_EQ(lines[2], "\tinput2: low");
  EXPECT_EQ(lines[3], "\tinput3: high");
  EXPECT_EQ(lines[31], "\tinput31: low");
  EXPECT_EQ(lines[32], "OUTPUT IO STATUS NOT SUPPORT\r");
  EXPECT_EQ(text.count("high"), 2);

  // Output bits 2..4 of 0b10100, and a range with its minimum above its maximum.
  text = IoStatusText(Io(5, 3, -1, 1), Io(2, 4, 0x14, 2));
  // A minimum above the maximum lists no input lines. A support of 2 still counts as supported:
  // bits 1, 2 and 3 of 0x14 give low, high, low.
  EXPECT_EQ(text, "INPUT\r\nOUTPUT\r\n\toutput2: low\n\toutput3: high\n\toutput4: low\n");
  // The top bit of a negative value is line 31's neighbour, never read.
  text = IoStatusText(Io(31, 32, static_cast<int>(0xC0000000u), 1), Io(0, 0, 0, 0));
  // 0xC0000000 sets bits 30 and 31. Input31 reads bit 30, and the range is cut at 31, so bit 31
  // has no line.
  EXPECT_TRUE(text.startsWith("INPUT\r\n\tinput31: high\nOUTPUT IO STATUS NOT SUPPORT")) << text.toStdString();
}

TEST(ButtonTexts, RawImageNameAndLocalFilterText) {
  const QDateTime when(QDate(2024, 3, 1), QTime(9, 5, 3, 7));
  // The name is the directory as given, then yyyyMMdd_HHmmss with three millisecond digits (7
  // becomes 007), then "_R". No separator is added.
  EXPECT_EQ(RawImageName("./data/CAM01/", when), "./data/CAM01/20240301_090503007_R");
  EXPECT_EQ(RawImageName("d/", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))), "d/20241231_235959999_R");

  struct Case {
    QByteArray file;
    QString sent;
  };
  // Any text that is not a complete JSON object or array is sent as an empty text.
  const Case cases[] = {
      // Pretty-printed: no white space left outside strings, the blank inside a name kept.
      {"{\n\t\"filter_func\" : [ {\"func_name\" : \"my median\", \"is_enable\" : true} ],\r\n  \"log_level\": 2\n}\n",
       R"({"filter_func":[{"func_name":"my median","is_enable":true}],"log_level":2})"},
      {"[ 1, 2 ]", "[1,2]"},
      {QByteArray("{\"a\": 1}\0garbage", 16), R"({"a":1})"},  // the text ends at its first NUL
      {"abc", ""},
      {"{\"a\": ", ""},
      {"", ""},
      {"\"text\"", ""},  // a JSON value that is no object or array
  };
  // The failure message prints the file only up to its first NUL.
  for (const Case& c : cases) EXPECT_EQ(CompactFilterText(c.file), c.sent) << c.file.constData();
}

// The window with a current camera marked open that Camlink does not know: every call is refused.
class WindowButtons : public testing::Test {
 protected:
  // The camera is marked open without calling open, so the window offers every action while each
  // SDK call for this handle is refused. Its folders are made under the temporary working folder.
  void SetUp() override {
    window.searchTimer.stop();
    QzDeviceInfo info{};
    info.handle = 0x5A5A0001;
    info.device_type = 5001;
    qstrncpy(info.cameraid, "FAKE01", sizeof info.cameraid);
    camera = std::make_shared<Camera>(info, &window);
    camera->opened = true;
    camera->save_dir = (folder.path() + "/data/FAKE01/").toStdString();
    camera->params_dir = (folder.path() + "/params/FAKE01/").toStdString();
    for (const std::string& dir : {camera->save_dir, camera->params_dir}) QDir().mkpath(QString::fromStdString(dir));
    // Registering the camera and making it current is what the buttons look up when they are
    // clicked.
    window.cameraMap[camera->handle()] = camera;
    window.currentHandle = camera->handle();
  }
  void TearDown() override {
    camera->opened = false;
    window.cameraMap.clear();
  }
  Ui::MainWindow& ui() { return *window.form(); }
  bool WaitLogged(const QString& line) {
    return PumpUntil([&]() { return log.Lines().contains(line); }, std::chrono::seconds(10));
  }

  // Members are built in this order and destroyed in reverse. The working folder is therefore set
  // before the log and the window exist, and the window goes before the working directory and the
  // language are restored.
  LanguageGuard english{0};
  WorkingFolder folder;
  UserLog log{folder};
  MainWindow window;
  CameraPtr camera;
};

TEST_F(WindowButtons, RefusedRecordsAndRawImageAreReported) {
  ButtonDialogs dialogs;
  ui().pushButton_get_internal->click();
  // All three records are refused, so the failure names all three. It is logged as a warning, with
  // no box.
  EXPECT_TRUE(WaitLogged("#WFailed to obtain extrinsic parameters 2D_INTRIC:null 3D_INTRIC:null 3D_EXTRIC:null"));
  EXPECT_TRUE(dialogs.boxes.isEmpty());

  // The second family without raw data: nothing written, the name in the failure.
  ui().pushButton_save_raw->click();
  // The raw-image failure is written to the window's own log during the click, so no wait is
  // needed.
  const QStringList lines = window.LogLines().filter("save failed ");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().contains(QString::fromStdString(camera->save_dir))) << lines.first().toStdString();
  EXPECT_TRUE(QDir(QString::fromStdString(camera->save_dir)).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(ui().pushButton_save_raw->isEnabled());
  EXPECT_TRUE(ui().widget_img_ctrl->isEnabled());
  EXPECT_FALSE(window.editBusy);
}

TEST_F(WindowButtons, ConfirmationsOfferNoFirstAndNoDoesNothing) {
  ButtonDialogs dialogs;
  struct Case {
    QPushButton* button;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {ui().pushButton_restar, "Camera restart", "Are you sure to restart the camera?"},
      {ui().btn_factory, "Restore factory settings", "Are you sure to reset settings?"},
      {ui().pushButton_save_param, "Restore factory settings", "Are you sure to save the parameter group?"},
      {ui().pushButton_read_param, "Restore factory settings", "Are you sure to load the parameter group?"},
  };
  for (const Case& c : cases) {
    // The count taken before the click shows that answering the box made no camera call and logged
    // nothing.
    const int lines = window.LogLines().size();
    dialogs.boxes.clear();
    c.button->click();
    ASSERT_EQ(dialogs.boxes.size(), 1) << c.text;
    EXPECT_EQ(dialogs.boxes[0].title, c.title);
    EXPECT_EQ(dialogs.boxes[0].text, c.text);
    EXPECT_TRUE(dialogs.boxes[0].yes_no);
    EXPECT_TRUE(dialogs.boxes[0].no_default);
    EXPECT_EQ(window.LogLines().size(), lines) << c.text;  // no camera call was made
    EXPECT_TRUE(camera->opened);
    EXPECT_FALSE(window.restartPending);
  }
}

// A click while an edit waits only says so; without an open current camera a click does nothing.
TEST_F(WindowButtons, BusyOrClosedCameraRunsNoAction) {
  ButtonDialogs dialogs;
  // With an edit pending, the click only logs the waiting message; the button stays enabled and no
  // box opens.
  window.editBusy = true;
  ui().pushButton_restar->click();
  EXPECT_TRUE(window.LogLines().last().contains("Waiting for last operating finish"));
  EXPECT_TRUE(ui().pushButton_restar->isEnabled());
  EXPECT_TRUE(dialogs.boxes.isEmpty());
  window.editBusy = false;

  // The count is taken after the busy message, so the later clicks on a closed camera must add no
  // line.
  const int lines = window.LogLines().size();
  camera->opened = false;
  for (QPushButton* button : {ui().pushButton_restar, ui().pushButton_get_iostatus, ui().pushButton_calibration_des,
                              ui().btnUpgrade}) {
    button->click();
  }
  // A current handle of 0 means no current camera at all, so even the record button does nothing.
  window.currentHandle = 0;
  ui().pushButton_get_internal->click();
  EXPECT_EQ(window.LogLines().size(), lines);
  EXPECT_TRUE(dialogs.boxes.isEmpty());
  EXPECT_TRUE(dialogs.dialog_titles.isEmpty());
}

// Cancelled file dialogs: "No file selected" for the upgrade and the local filter file, nothing
// for the parameter files; the filter dialog starts in the camera's parameter folder.
TEST_F(WindowButtons, CancelledFileDialogs) {
  ButtonDialogs dialogs;
  ui().btnUpgrade->click();
  ui().pushButton_read_local_filter->click();
  ui().pushButton_save_param_loc->click();
  ui().pushButton_read_param_loc->click();
  // Titles follow the click order. value(1) is the folder of the second dialog, the local filter
  // one, and it must be the camera's parameter folder made absolute.
  EXPECT_EQ(dialogs.dialog_titles, QStringList({"Select local file", "Select local filtering configuration file",
                                                "Select local file", "Select local file"}));
  EXPECT_EQ(dialogs.dialog_folders.value(1), QDir(QString::fromStdString(camera->params_dir)).absolutePath());
  // The warnings reach Camlink's log file, so the test polls it until exactly two are there: from
  // the upgrade and from the filter file.
  EXPECT_TRUE(PumpUntil([&]() { return log.Lines().filter("#WNo file selected").size() == 2; }, std::chrono::seconds(10)))
      << log.Lines().join('\n').toStdString();
}

}  // namespace
