// The window's panels and parameter editors on a camera of the emulator (198.51.100.10, private
// network), opened through the camera wrapper and made the window's current camera: what reaches
// the camera for each edit, the filter text on the wire, the refused nested edit and the panels'
// enable rules. Every case runs in a process of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "camera_wrapper.h"
#include "child_process.h"
#include "shell_support.h"
#include "test_network.h"
#include "window_camera_network.h"
#include "window_probe.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kFilterCheckText =
    R"({"motion_blur_tolerance":500,"log_level":2,"filter_func":[{"func_name":"median","is_enable":true,)"
    R"("func_param":{"r":2}},{"func_name":"foo","x":1}]})";

class WindowEmulator : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }

  // Starts the emulator with the scenario, opens its camera and makes it the window's current one.
  void Open(const std::string& scenario) {
    ASSERT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
    ASSERT_NO_FATAL_FAILURE(
        StartCameraNetwork(net, emulator, "CAM01", folder.file("events.jsonl").toStdString(), scenario));
    QzDeviceInfo* list = nullptr;
    int count = 0;
    ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
    ASSERT_EQ(count, 1);
    camera = std::make_shared<Camera>(list[0], &window);
    ASSERT_TRUE(camera->open(1));
    window.cameraMap[camera->handle()] = camera;
    window.currentHandle = camera->handle();
    window.RefreshDevicePanels(true);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "USERLOG lines:\n" << UserLog().join('\n').toStdString() << "\n";
      std::cerr << "window lines:\n" << window.LogLines().join('\n').toStdString() << "\n";
      std::cerr << "camera events:\n" << folder.Read("events.jsonl").toStdString().substr(0, 8000) << "\n";
    }
    window.cameraMap.clear();
    if (camera) camera->close();
    camera.reset();
    emulator.reset();
    net.reset();
    SqSetInfoOutput(3, false, nullptr, 0);
  }

  QStringList UserLog() const { return UserLogLines(folder); }
  // The emulator's events of one kind whose line holds every text given.
  std::vector<QJsonObject> Events(const QString& name, const QStringList& texts = {}) const {
    std::vector<QJsonObject> found;
    for (const QByteArray& line : folder.Read("events.jsonl").split('\n')) {
      const QJsonObject event = QJsonDocument::fromJson(line).object();
      if (event.value("event").toString() != name) continue;
      bool all = true;
      for (const QString& text : texts) all = all && QString::fromUtf8(line).contains(text);
      if (all) found.push_back(event);
    }
    return found;
  }
  int Writes(const QString& register_name, int value) const {
    return static_cast<int>(Events("register_written", {"\"name\": \"" + register_name + "\"",
                                                          QString("\"value\": %1}").arg(value)}).size() +
                            Events("register_written", {"\"name\": \"" + register_name + "\"",
                                                          QString("\"value\": %1,").arg(value)}).size());
  }
  // The filter texts written to the camera's filter block, in order: each from the write at the
  // block's start and the writes that follow it.
  QStringList FilterWrites() const {
    QStringList texts;
    QByteArray current;
    for (const QJsonObject& event : Events("memory_written", {"FILTER"})) {
      const QByteArray data = QByteArray::fromHex(event.value("data_hex").toString().toLatin1());
      if (event.value("name").toString() == "FILTER_MEM_ADDR" && !current.isEmpty()) {
        texts << QString::fromUtf8(current.left(current.indexOf('\0') < 0 ? current.size() : current.indexOf('\0')));
        current.clear();
      }
      current += data;
    }
    if (!current.isEmpty())
      texts << QString::fromUtf8(current.left(current.indexOf('\0') < 0 ? current.size() : current.indexOf('\0')));
    return texts;
  }
  // A camera of the filter model that hands its filter text over as it holds it.
  static std::string FilterScenario(const std::string& memory_value) {
    return R"({"profile": "old_filter_model", "memory": {"FILTER_MEM_ADDR": )" + memory_value + "}}";
  }
  // Camlink's log is written behind the caller: wait (bounded) for the line to arrive.
  bool WaitLogged(const QString& line) {
    QElapsedTimer timer;
    timer.start();
    while (!UserLog().contains(line)) {
      if (timer.elapsed() > 10000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  Ui::MainWindow& ui() { return *window.form(); }

  LanguageGuard english{0};
  WorkingFolder folder;
  MainWindow window;
  std::unique_ptr<testutil::TestNetwork> net;
  std::unique_ptr<testutil::ChildProcess> emulator;
  CameraPtr camera;
};

// One switch edit writes the whole filter list: known filters appended in the form's order, the
// unknown entry and the other keys kept, 32-bit values in shortest form, compact text.
TEST_F(WindowEmulator, FilterSwitchWritesTheWholeList) {
  Open(FilterScenario(R"({"json": )" + std::string(kFilterCheckText) + "}"));
  EXPECT_EQ(ui().rMedianSpin->value(), 2);
  EXPECT_TRUE(ui().rMedianSpin->isEnabled());
  EXPECT_FALSE(ui().checkBox_kalman->isEnabled());
  ASSERT_TRUE(ui().checkBox_medianBox->isChecked());
  ui().checkBox_medianBox->click();
  const QStringList writes = FilterWrites();
  ASSERT_EQ(writes.size(), 1) << writes.join("\n").toStdString();
  const QString text = writes.first();
  EXPECT_FALSE(text.contains(' ')) << text.toStdString();
  EXPECT_TRUE(text.contains(R"("rest_diff":0.0010000000474974513)")) << text.toStdString();
  const QJsonObject top = QJsonDocument::fromJson(text.toUtf8()).object();
  QStringList names;
  for (const QJsonValue entry : top.value("filter_func").toArray()) names << entry.toObject().value("func_name").toString();
  EXPECT_EQ(names, QStringList({"median", "foo", "floodfill", "rmFlyPix", "kalman", "bilateral", "overexposurefilter"}));
  EXPECT_EQ(top.value("filter_func").toArray().at(1).toObject(), (QJsonObject{{"func_name", "foo"}, {"x", 1}}));
  EXPECT_EQ(top.value("filter_func").toArray().at(0).toObject().value("is_enable"), false);
  EXPECT_EQ(top.value("motion_blur_tolerance").toInt(), 500);
  EXPECT_FALSE(ui().checkBox_medianBox->isChecked());  // the form shows what the camera now holds
}

// A value outside its box's range is shown clamped and written clamped.
TEST_F(WindowEmulator, ClampedValueIsWhatTheNextWriteSends) {
  Open(FilterScenario(R"({"json": {"filter_func": [{"func_name": "bilateral", "is_enable": true,
                                   "func_param": {"sigma_a": 500, "sigma_d": 3}}]}})"));
  EXPECT_EQ(ui().sigma_a->value(), 200);
  emit ui().sigma_d->editingFinished();
  const QStringList writes = FilterWrites();
  ASSERT_EQ(writes.size(), 1);
  const QJsonObject bilateral = QJsonDocument::fromJson(writes.first().toUtf8()).object().value("filter_func")
                                    .toArray().at(0).toObject().value("func_param").toObject();
  EXPECT_EQ(bilateral.value("sigma_a").toDouble(), 200.0);
  EXPECT_EQ(bilateral.value("sigma_d").toDouble(), 3.0);
}

// A filter text that is not usable JSON is dumped to the camera's folder and never written back.
TEST_F(WindowEmulator, BadFilterTextIsDumpedAndNotWritten) {
  Open(FilterScenario(R"("abc")"));
  QFile dump(QString::fromStdString(camera->params_dir) + "err_filter.json");
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << camera->params_dir;
  // The dump holds the text as Camlink handed it over (it gives a text that is not JSON as "{}").
  EXPECT_EQ(QString::fromUtf8(dump.readAll()), camera->GetStringValue(4109, false));
  EXPECT_TRUE(WaitLogged("#WIncorrect filtered JSON data"));
  ui().checkBox_medianBox->click();
  EXPECT_TRUE(FilterWrites().isEmpty());
}

// Choices write index plus offset, the baud rate its text, and a region edge the whole rectangle.
TEST_F(WindowEmulator, ChoicesAndTheRegionWriteWhatTheTablesSay) {
  Open(R"({"capabilities": {"parameter": {"can_baud_rate": {"min": 5000, "max": 1000000, "support": 1}}}})");
  ui().comboBox_can_baud->setCurrentText("125000");
  EXPECT_EQ(Writes("QZ_INT_CAN_BAUD_RATE", 125000), 1);
  ui().comboBox_filter_mode->setCurrentIndex(2);
  const QStringList filters = FilterWrites();
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_EQ(QJsonDocument::fromJson(filters.last().toUtf8()).object().value("filter_mode").toInt(), 3)
      << filters.last().toStdString();
  // Leaving one edge of the colour region sends the whole rectangle.
  ui().spb_rgb_toitl_x->setValue(0);
  ui().spb_rgb_toitl_y->setValue(0);
  ui().spb_rgb_roi_br_x->setValue(640);
  ui().spb_rgb_roi_br_y->setValue(480);
  emit ui().spb_rgb_roi_br_y->editingFinished();
  EXPECT_TRUE(WaitLogged("#IROI: 0,0,640,480"));
}

// A second edit while the first one waits for the camera is refused; one write reaches the camera.
// Without a current camera an edit writes and logs nothing; a bad register address only warns.
TEST_F(WindowEmulator, NestedEditIsRefused) {
  Open(R"({"faults": [{"command": "WRITEREG", "address": "0x1000209C", "action": "delay", "delay_ms": 500}]})");
  ui().spb_inteh->setValue(123);
  ui().spb_tof_sensor_gain->setValue(5);
  // Fires at the first event pump, which happens inside the first edit's wait for the camera.
  QTimer::singleShot(0, &window, [this]() { emit ui().spb_tof_sensor_gain->editingFinished(); });
  emit ui().spb_inteh->editingFinished();
  EXPECT_TRUE(WaitLogged("#WWaiting for last operating finish"));
  EXPECT_EQ(Events("register_written", {"QZ_INT_FIRST_EXPOSURE"}).size(), 1u);
  EXPECT_EQ(Events("register_written", {"QZ_INT_GAIN"}).size(), 0u);
  EXPECT_FALSE(window.editBusy);
  EXPECT_TRUE(ui().widget_img_ctrl->isEnabled());

  {
    ModalDriver driver("");
    ui().lineEdit_3d_reg_addr->setText("zz");
    emit ui().lineEdit_3d_reg_addr->editingFinished();
    EXPECT_EQ(driver.tips, QStringList{"Format error"});
  }
  EXPECT_FALSE(UserLog().join('\n').contains("Register value"));

  const int lines = window.LogLines().size();
  const size_t events = Events("register_written").size() + Events("memory_written").size();
  window.currentHandle = 0;
  ui().spb_inteh->setValue(77);
  emit ui().spb_inteh->editingFinished();
  ui().checkBox_hdr->click();
  EXPECT_EQ(window.LogLines().size(), lines);
  EXPECT_EQ(Events("register_written").size() + Events("memory_written").size(), events);
}

// Enable rules and item lists of the panels, the trigger line and the information tree.
TEST_F(WindowEmulator, PanelsFollowTheCamerasFeatures) {
  Open(R"({"identity": {"model_code": 5},
           "registers": {"0x100020D8": 1, "0x10000054": 2},
           "memory": {"CAPABILITY_ADDR": {"json": {"capability_list": [
             {"first_exposure": {"min": 0, "max": 4095, "support": 1}},
             {"tof_gain": {"min": 0, "max": 16, "support": 1}},
             {"3d_exposure_level": {"min": 0, "max": 100, "support": 1}},
             {"trigger_mode": {"min": 0, "max": 2, "support": 1}},
             {"tof_binning_mode": {"min": 0, "max": 1, "support": 1}},
             {"tof_width": {"min": 0, "max": 640, "support": 2}},
             {"tof_height": {"min": 0, "max": 480, "support": 2}}]}}}})");
  EXPECT_TRUE(ui().spb_3d_target->isEnabled());
  EXPECT_FALSE(ui().spb_inteh->isEnabled());
  EXPECT_FALSE(ui().spb_tof_sensor_gain->isEnabled());
  QStringList items;
  for (int i = 0; i < ui().comboBox_3d_binning->count(); ++i) items << ui().comboBox_3d_binning->itemText(i);
  EXPECT_EQ(items, QStringList({"1x1", "2x2"}));
  EXPECT_TRUE(WaitLogged("#WTrigger mode:HARD Trigger"));
  EXPECT_FALSE(ui().widget_h_tigger->isHidden());
  EXPECT_TRUE(ui().widget_s_tigger->isHidden());
  // Filter mode 1 (the camera's filter text): index 0 and only the simple panel.
  ASSERT_EQ(camera->GetIntValue(1090, false).cur_value, 1);
  EXPECT_EQ(ui().comboBox_filter_mode->currentIndex(), 0);
  EXPECT_FALSE(ui().widget_filter_simple->isHidden());
  EXPECT_TRUE(ui().widget_filter_normal->isHidden());
  EXPECT_TRUE(ui().widget_filter_more->isHidden());
  // While the camera streams the region, binning, trigger and parameter-file controls are locked;
  // afterwards the region boxes are editable again, read-only as the camera reports them.
  camera->streaming = true;
  window.RefreshParameterPanels(false);
  for (QWidget* locked : std::initializer_list<QWidget*>{ui().spb_tof_roi_br_x, ui().comboBox_3d_binning,
                                                         ui().comboBox_tigger, ui().pushButton_save_param})
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
  camera->streaming = false;
  window.RefreshParameterPanels(false);
  EXPECT_TRUE(ui().spb_tof_roi_br_x->isEnabled());
  EXPECT_TRUE(ui().pushButton_save_param->isEnabled());
  window.ShowDeviceInfo();
  QStringList captions;
  QTreeWidget* tree = ui().tree_camera_prop;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) captions << tree->topLevelItem(i)->text(0);
  ASSERT_EQ(tree->topLevelItemCount(), 9);
  EXPECT_EQ(tree->topLevelItem(6)->text(1), "Q6PRO");
  EXPECT_EQ(tree->topLevelItem(1)->text(1), camera->CameraId().toUpper());
  EXPECT_EQ(captions.first(), "Serial number:");
}

}  // namespace
