// The parameter push buttons against Camlink and the camera emulator (198.51.100.10, private
// network): the window finds the camera, opens it with its tree button, and each button's action is
// checked at the camera (register writes, file transfers, stream changes) and in the files and
// boxes it leaves. Every case runs in a process of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "button_driver.h"
#include "camera_wrapper.h"
#include "child_process.h"
#include "main_window.h"
#include "shell_support.h"
#include "test_network.h"
#include "ui_mainwindow.h"
#include "window_camera_network.h"

namespace {

using namespace std::chrono_literals;

class WindowButtonsNetns : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }

  // Starts the emulator with the scenario, lets the window find it and opens it with its button
  // (the open starts the stream).
  void Open(const std::string& scenario) {
    QDir().mkpath(folder.file("store"));
    ASSERT_NO_FATAL_FAILURE(
        StartCameraNetwork(net, emulator, "QZCAM001....0001", folder.file("events.jsonl").toStdString(), scenario));
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
    ASSERT_TRUE(PumpUntil([&]() { return ui().tree_camera->topLevelItemCount() == 1; }, 20s));
    item = ui().tree_camera->topLevelItem(0);
    ui().tree_camera->setCurrentItem(item);
    window->buttonMap.at(item)->click();
    camera = window->cameraMap.at(item->data(0, MainWindow::kHandleRole).toULongLong());
    ASSERT_TRUE(camera->opened);
    ASSERT_TRUE(camera->streaming);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "USERLOG lines:\n" << UserLogLines(folder).join('\n').toStdString() << "\n";
      std::cerr << "camera events:\n" << folder.Read("events.jsonl").right(6000).toStdString() << "\n";
    }
    camera.reset();
    window.reset();
    emulator.reset();
    net.reset();
    SqSetInfoOutput(3, false, nullptr, 0);
  }

  Ui::MainWindow& ui() { return *window->form(); }
  // The emulator's events in order, as (event name, whole line).
  std::vector<std::pair<QString, QString>> Events() const {
    std::vector<std::pair<QString, QString>> events;
    for (const QByteArray& line : folder.Read("events.jsonl").split('\n')) {
      const QJsonObject event = QJsonDocument::fromJson(line).object();
      if (!event.isEmpty()) events.emplace_back(event.value("event").toString(), QString::fromUtf8(line));
    }
    return events;
  }
  // Position of the first event of the name whose line holds the text, from position `from`; -1 if none.
  int Find(const QString& name, const QString& text = QString(), int from = 0) const {
    const auto events = Events();
    for (int i = from; i < static_cast<int>(events.size()); ++i)
      if (events[i].first == name && events[i].second.contains(text)) return i;
    return -1;
  }
  // A register write of the named register with the value.
  int Written(const QString& name, long long value, int from = 0) const {
    const QString named = "\"name\": \"" + name + "\"";
    for (const QString& end : {QString("\"value\": %1}").arg(value), QString("\"value\": %1,").arg(value)}) {
      const auto events = Events();
      for (int i = from; i < static_cast<int>(events.size()); ++i)
        if (events[i].first == "register_written" && events[i].second.contains(named) && events[i].second.contains(end))
          return i;
    }
    return -1;
  }
  bool WaitLogged(const QString& line) {
    return PumpUntil([&]() { return UserLogLines(folder).contains(line); }, 10s);
  }
  void SetGroupText(const QString& text) {
    const QSignalBlocker block(ui().comboBox_set_conf);
    ui().comboBox_set_conf->clear();
    ui().comboBox_set_conf->addItem(text);
  }

  LanguageGuard english{0};
  WorkingFolder folder;
  std::unique_ptr<testutil::TestNetwork> net;
  std::unique_ptr<testutil::ChildProcess> emulator;
  std::unique_ptr<MainWindow> window;
  QTreeWidgetItem* item = nullptr;
  CameraPtr camera;
};

// Restart answered No sends nothing; answered Yes on a streaming camera it stops the stream, sends
// the command, closes the camera with the restart text and searches again.
TEST_F(WindowButtonsNetns, RestartStopsTheStreamAndTakesTheCameraOffline) {
  Open("{}");
  ButtonDialogs dialogs;
  ui().pushButton_restar->click();
  ASSERT_EQ(dialogs.boxes.size(), 1);
  EXPECT_TRUE(dialogs.boxes[0].no_default);
  EXPECT_EQ(Find("device_restart"), -1);
  EXPECT_TRUE(camera->streaming);

  dialogs.AnswerYes(true);
  const int before = static_cast<int>(Events().size());
  ui().pushButton_restar->click();
  const int stopped = Find("stream_stopped", "", before);
  const int restarted = Find("device_restart", "", before);
  ASSERT_GE(stopped, 0);
  ASSERT_GE(restarted, 0);
  EXPECT_LT(stopped, restarted);
  EXPECT_FALSE(camera->opened);
  EXPECT_EQ(window->buttonMap.at(item)->text(), "Restart...");
  ASSERT_EQ(dialogs.boxes.size(), 3);  // the two confirmations, then the tip
  EXPECT_EQ(dialogs.boxes[2].text, "Waiting for the camera restart!");
  // The first refresh that meets the restart text clears the pending flag and keeps the text.
  EXPECT_TRUE(PumpUntil([&]() { return !window->restartPending; }, 10s));
  EXPECT_EQ(window->buttonMap.at(item)->text(), "Restart...");
  EXPECT_TRUE(ui().pushButton_restar->isEnabled());
  EXPECT_FALSE(window->editBusy);
}

// Factory reset refused by the camera: the failure tip, the camera stays open. Accepted: the
// camera is closed with the restart text and the success tip.
TEST_F(WindowButtonsNetns, FactoryResetClosesTheCameraOnlyWhenTaken) {
  Open(R"({"faults": [{"command": "WRITEREG", "address": "0x10000010", "action": "status", "status": "0x8006",
                       "times": 1}]})");
  ButtonDialogs dialogs;
  dialogs.AnswerYes(true);
  ui().btn_factory->click();
  ASSERT_EQ(dialogs.boxes.size(), 2);
  EXPECT_EQ(dialogs.boxes[1].text, "Failed to restore factory settings!");
  EXPECT_TRUE(camera->opened);
  EXPECT_FALSE(window->restartPending);
  EXPECT_EQ(window->buttonMap.at(item)->text(), "Close");

  ui().btn_factory->click();
  EXPECT_GE(Written("QZ_CMD_RESET_PARAM", 1), 0);
  EXPECT_FALSE(camera->opened);
  ASSERT_EQ(dialogs.boxes.size(), 4);
  EXPECT_EQ(dialogs.boxes[3].text, "Successfully set, please reopen the camera later.");
  EXPECT_EQ(window->buttonMap.at(item)->text(), "Restart...");
}

// Upgrade of a streaming camera: the stream stops, the file goes up, the camera is taken offline.
TEST_F(WindowButtonsNetns, UpgradeSendsTheFileAndTakesTheCameraOffline) {
  const QString store = folder.file("store");
  Open(R"({"files": {"store_dir": ")" + store.toStdString() + R"("}})");
  folder.Write("firmware.bin", QByteArray(4096, 'F'));
  ButtonDialogs dialogs;
  dialogs.file = folder.file("firmware.bin");
  ui().btnUpgrade->click();
  EXPECT_EQ(dialogs.dialog_titles, QStringList{"Select local file"});
  const int stopped = Find("stream_stopped");
  const int uploaded = Find("file_uploaded");
  ASSERT_GE(stopped, 0);
  EXPECT_GT(uploaded, stopped);
  EXPECT_FALSE(camera->opened);
  EXPECT_EQ(window->buttonMap.at(item)->text(), "Restart...");
  ASSERT_EQ(dialogs.boxes.size(), 1);
  EXPECT_EQ(dialogs.boxes[0].text,
            "Please do not power off during the upgrade process, please reconnect the camera later");
}

// The IO and calibration boxes from the camera's records, selectable text.
TEST_F(WindowButtonsNetns, IoAndCalibrationBoxesShowTheCamerasRecords) {
  Open(R"({"registers": {"0x10007070": 5},
           "capabilities": {"parameter": {"io_input_status": {"min": 0, "max": 40, "support": 1}}}})");
  ButtonDialogs dialogs;
  ui().pushButton_get_iostatus->click();
  ASSERT_EQ(dialogs.boxes.size(), 1);
  EXPECT_TRUE(dialogs.boxes[0].selectable);
  const QString io = dialogs.boxes[0].text;
  EXPECT_TRUE(io.startsWith("INPUT\r\n\tinput1: high\n\tinput2: low\n\tinput3: high\n\tinput4: low\n")) << io.toStdString();
  EXPECT_TRUE(io.contains("\tinput31: low\n")) << io.toStdString();
  EXPECT_FALSE(io.contains("input32")) << io.toStdString();
  EXPECT_EQ(io.count("high"), 2) << io.toStdString();

  ui().pushButton_get_internal->click();
  ASSERT_EQ(dialogs.boxes.size(), 2);
  const QString calibration = dialogs.boxes[1].text;
  // The emulator's depth intrinsics: fx 520, fy 521, cx 320.5, cy 240.5.
  EXPECT_TRUE(calibration.contains("3D intrinsic parameters: \r\n\t520.000000000\r\n\t521.000000000\r\n\t320.500000000\r\n"
                                   "\t240.500000000\r\n"))
      << calibration.toStdString();
  EXPECT_TRUE(calibration.contains("3D Translation vector: \r\n\t25.000000000\r\n")) << calibration.toStdString();
  EXPECT_TRUE(dialogs.boxes[1].selectable);
}

// The rows that write to the camera or fetch a file from it, in one session of a stopped camera.
TEST_F(WindowButtonsNetns, RowsReachTheCamera) {
  const QString store = folder.file("store");
  Open(R"({"files": {"store_dir": ")" + store.toStdString() +
       R"(", "downloads": {"7": "LOG ARCHIVE", "9": "RAW BYTES", "15": "PARAMETER FILE"}},
           "capabilities": {"parameter": {"custom_param_group": {"min": 0, "max": 10, "support": 1}}}})");
  ButtonDialogs dialogs;
  dialogs.AnswerYes(true);
  const QString save_dir = QString::fromStdString(camera->save_dir);
  ASSERT_TRUE(save_dir.endsWith("/QZCAM0010001/")) << save_dir.toStdString();
  ui().btn_img_collection->click();  // stop the stream
  ASSERT_FALSE(camera->streaming);

  struct Row {
    const char* name;
    QPushButton* button;
    std::function<void()> before;
    std::function<bool(int from)> reached;
  };
  const QString param_file = folder.file("exported.bin");
  folder.Write("import.bin", "IMPORTED PARAMETERS");
  folder.Write("pretty.json", "{\n  \"filter_func\": [\n    {\"func_name\": \"median\", \"is_enable\": true, "
                              "\"note\": \"two words\"}\n  ]\n}\n");
  folder.Write("bad.json", "not json at all");
  const Row rows[] = {
      {"save group 3", ui().pushButton_save_param, [&] { SetGroupText("3"); },
       [&](int from) { return Written("QZ_INT_SAVE_PARAMS_GROUP", 3, from) >= 0; }},
      {"save group of a text that is no number", ui().pushButton_save_param, [&] { SetGroupText("abc"); },
       [&](int from) { return Written("QZ_INT_SAVE_PARAMS_GROUP", 0, from) >= 0; }},
      {"load group 2", ui().pushButton_read_param, [&] { SetGroupText("2"); },
       [&](int from) { return Find("register_written", "QZ_INT_SAVE_PARAMS_GROUP", from) >= 0; }},
      {"log export", ui().pushButton_export_log, [] {},
       [&](int) { return folder.Read(save_dir + "camera_log.zip") == "LOG ARCHIVE"; }},
      {"raw image of the main family", ui().pushButton_save_raw, [] {},
       [&](int) {
         const QStringList raw = QDir(save_dir).entryList({"*_R.bin"}, QDir::Files);
         return raw.size() == 1 && QRegExp("[0-9]{8}_[0-9]{9}_R\\.bin").exactMatch(raw.first()) &&
                folder.Read(save_dir + raw.first()) == "RAW BYTES";
       }},
      {"parameter export", ui().pushButton_save_param_loc, [&] { dialogs.file = param_file; },
       [&](int) { return folder.Read("exported.bin") == "PARAMETER FILE"; }},
      {"parameter import", ui().pushButton_read_param_loc, [&] { dialogs.file = folder.file("import.bin"); },
       [&](int from) { return Find("file_uploaded", "", from) >= 0; }},
      {"local filter file", ui().pushButton_read_local_filter, [&] { dialogs.file = folder.file("pretty.json"); },
       [&](int from) {
         return Find("memory_written", "FILTER", from) >= 0 || Find("file_uploaded", "", from) >= 0;
       }},
      // Last: the parameter rows need a stopped stream.
      {"soft trigger starts the stream first", ui().pushButton_s_tigger, [] {},
       [&](int from) {
         const int started = Find("stream_started", "", from);
         const int trigger = Written("QZ_CMD_SOFTWARE_TRIGGER", 1, from);
         return camera->streaming && started >= 0 && trigger > started;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    const int from = static_cast<int>(Events().size());
    row.button->click();
    EXPECT_TRUE(PumpUntil([&]() { return row.reached(from); }, 10s));
    EXPECT_TRUE(row.button->isEnabled());
    EXPECT_FALSE(window->editBusy);
  }
  EXPECT_TRUE(WaitLogged("#GLocal filtering configuration read successfully"));
  // The text written is compact, with the blank inside its string kept.
  QByteArray written;
  for (const auto& event : Events()) {
    const QJsonObject line = QJsonDocument::fromJson(event.second.toUtf8()).object();
    if (event.first == "memory_written" && event.second.contains("FILTER"))
      written += QByteArray::fromHex(line.value("data_hex").toString().toLatin1());
  }
  EXPECT_TRUE(written.contains(R"("note":"two words")")) << written.constData();
  EXPECT_FALSE(written.contains(": ")) << written.constData();

  // A filter file that is not JSON: the warning, and nothing reaches the camera's filter text.
  dialogs.file = folder.file("bad.json");
  const int from = static_cast<int>(Events().size());
  ui().pushButton_read_local_filter->click();
  EXPECT_TRUE(WaitLogged("#WIncorrect filtered JSON data"));
  EXPECT_EQ(Find("memory_written", "FILTER", from), -1);
  EXPECT_EQ(Find("file_uploaded", "", from), -1);
}

}  // namespace
