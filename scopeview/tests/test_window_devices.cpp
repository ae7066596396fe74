// The main window's device list against the real Camlink and the camera emulator on private test
// networks (veth pairs into namespaces of their own): the search fills the tree, a click opens and
// streams, a second click closes; a refused open, two devices on one address, and the shutdown that
// closes every open camera in tree order. Every case runs in a process of its own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera_wrapper.h"
#include "child_process.h"
#include "main_window.h"
#include "shell_support.h"
#include "test_network.h"
#include "ui_mainwindow.h"

namespace {

using namespace std::chrono_literals;

// The cameras answer 16-character identifiers; the device list shows characters 0-7 and 12-15.
constexpr const char* kFirst = "QZCAM001....0001";
constexpr const char* kSecond = "QZCAM002....0002";
QString Shown(const char* identifier) {
  const QString text(identifier);
  return text.left(8) + text.mid(12, 4);
}

// One camera network: the host side, the camera's address, and the emulator on it.
struct CameraSite {
  std::string host_ip;
  std::string camera_ip;
  std::unique_ptr<testutil::TestNetwork> net;
  std::unique_ptr<testutil::ChildProcess> emulator;
};

class WindowDevices : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }

  // Starts an emulator answering as camera_id on its own network, with further arguments.
  void AddCamera(const std::string& host_ip, const std::string& camera_ip, const std::string& camera_id,
                 const std::string& scenario, std::vector<std::string> extra = {}) {
    auto site = std::make_unique<CameraSite>();
    site->host_ip = host_ip;
    site->camera_ip = camera_ip;
    site->net = std::make_unique<testutil::TestNetwork>(testutil::NetworkSide{host_ip, 24, ""},
                                                        testutil::NetworkSide{camera_ip, 24, ""});
    ASSERT_TRUE(site->net->ok()) << site->net->error();
    const std::string events = folder.file(QString::fromStdString(camera_id + ".jsonl")).toStdString();
    std::vector<std::string> argv{"ip",       "netns",          "exec",         site->net->camera_ns(), "python3",
                                  CAMERA_EMULATOR, "--netns-ok", "--broadcast",  "--lifetime",           "60",
                                  "--ip",     camera_ip,        "--camera-id",  camera_id,              "--event-log",
                                  events,     "--scenario",     scenario.empty() ? "{}" : scenario};
    argv.insert(argv.end(), extra.begin(), extra.end());
    site->emulator = std::make_unique<testutil::ChildProcess>(argv);
    ASSERT_TRUE(site->emulator->WaitForText("READY", 30s)) << "emulator did not start";
    sites.push_back(std::move(site));
  }

  // The window, with Camlink's log in the case's folder at the information level.
  void OpenWindow() {
    window = std::make_unique<MainWindow>();
    ASSERT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
    ui = window->form();
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "USERLOG lines:\n" << UserLog().join('\n').toStdString() << "\n";
      std::lock_guard<std::mutex> lock(window->deviceMapLock);
      for (const auto& entry : window->deviceMap)
        std::cerr << "found " << entry.first << " " << entry.second.cameraid << " " << entry.second.ip << "\n";
    }
    window.reset();
    sites.clear();
    SqSetInfoOutput(3, false, nullptr, 0);
  }

  QStringList UserLog() const { return UserLogLines(folder); }
  bool WaitLogged(const QString& line, std::chrono::milliseconds limit = 20s) {
    return PumpUntil([&]() { return UserLog().contains(line); }, limit);
  }
  int EventCount(const std::string& camera_id, const std::string& name) const {
    int n = 0;
    for (const QString& line : QString::fromUtf8(folder.Read(QString::fromStdString(camera_id + ".jsonl"))).split('\n'))
      if (line.contains(QString::fromStdString("\"event\": \"" + name + "\""))) ++n;
    return n;
  }

  QTreeWidgetItem* Item(const QString& id) const {
    for (int i = 0; i < ui->tree_camera->topLevelItemCount(); ++i)
      if (ui->tree_camera->topLevelItem(i)->text(0) == id) return ui->tree_camera->topLevelItem(i);
    return nullptr;
  }
  bool WaitItem(const QString& id) {
    return PumpUntil([&]() { return Item(id) != nullptr; }, 20s);
  }
  QPushButton* Button(QTreeWidgetItem* item) const { return window->buttonMap.at(item); }
  CameraPtr CameraOf(QTreeWidgetItem* item) const {
    return window->cameraMap.at(item->data(0, MainWindow::kHandleRole).toULongLong());
  }
  // Clicks the item's button and collects every text the button shows until the click returns.
  std::vector<QString> Click(QTreeWidgetItem* item) {
    QPushButton* button = Button(item);
    std::vector<QString> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
      if (seen.empty() || seen.back() != button->text()) seen.push_back(button->text());
    });
    watch.start(1);
    button->click();
    watch.stop();
    if (seen.empty() || seen.back() != button->text()) seen.push_back(button->text());
    return seen;
  }

  LanguageGuard english{0};
  WorkingFolder folder;
  std::vector<std::unique_ptr<CameraSite>> sites;
  std::unique_ptr<MainWindow> window;
  Ui::MainWindow* ui = nullptr;
};

bool Contains(const std::vector<QString>& texts, const char* text) {
  return std::find(texts.begin(), texts.end(), QString(text)) != texts.end();
}

// Found, opened with its button, streaming, closed with its button: texts, timers and the camera's
// control released.
TEST_F(WindowDevices, SearchOpenStreamAndClose) {
  AddCamera("198.51.100.1", "198.51.100.10", kFirst, "");
  OpenWindow();
  EXPECT_EQ(window->searchTimer.interval(), 1000);
  ASSERT_TRUE(WaitItem(Shown(kFirst)));
  QTreeWidgetItem* item = Item(Shown(kFirst));
  EXPECT_EQ(item->toolTip(0), "198.51.100.10:3956");
  EXPECT_EQ(Button(item)->text(), "Open");
  EXPECT_EQ(ui->tree_camera->topLevelItemCount(), 1);
  ASSERT_TRUE(PumpUntil([&]() { return window->searchTimer.isActive(); }, 5s));
  EXPECT_EQ(window->searchTimer.interval(), 5000);
  EXPECT_TRUE(ui->checkBox_gpu_enable->isEnabled());

  const std::vector<QString> opening = Click(item);
  EXPECT_TRUE(Contains(opening, "Opening...")) << QStringList(opening.begin(), opening.end()).join('|').toStdString();
  EXPECT_TRUE(Contains(opening, "Starting stream..."));
  EXPECT_EQ(opening.back(), "Close");
  EXPECT_EQ(ui->tree_camera->currentItem(), item);
  EXPECT_EQ(window->currentHandle, item->data(0, MainWindow::kHandleRole).toULongLong());
  const CameraPtr camera = CameraOf(item);
  EXPECT_TRUE(camera->opened);
  EXPECT_TRUE(camera->streaming);
  EXPECT_FALSE(ui->checkBox_gpu_enable->isEnabled());
  EXPECT_EQ(window->firstOpenPending, 0);
  ASSERT_TRUE(PumpUntil([&]() { return camera->frame_count >= 3; }, 20s)) << camera->frame_count;
  EXPECT_EQ(camera->error_frame_count, 0u);
  // A refresh meanwhile keeps the open camera and its item.
  ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "SearchDevices"));
  EXPECT_EQ(Item(Shown(kFirst)), item);

  const std::vector<QString> closing = Click(item);
  EXPECT_EQ(closing.back(), "Open");
  EXPECT_FALSE(camera->opened);
  EXPECT_TRUE(PumpUntil([&]() { return EventCount(kFirst, "privilege_released") >= 1; }, 10s));
  EXPECT_FALSE(ui->checkBox_gpu_enable->isEnabled()) << "the GPU choice stays fixed after the first open";
}

// A camera whose open is refused (-8): the message, and the button offers "Open" again.
TEST_F(WindowDevices, RefusedOpenOffersOpenAgain) {
  AddCamera("198.51.100.1", "198.51.100.10", kFirst, "", {"--firmware", "V2.0_230101"});
  OpenWindow();
  ASSERT_TRUE(WaitItem(Shown(kFirst)));
  QTreeWidgetItem* item = Item(Shown(kFirst));
  const std::vector<QString> texts = Click(item);
  EXPECT_TRUE(Contains(texts, "Opening..."));
  EXPECT_EQ(texts.back(), "Open");
  EXPECT_FALSE(CameraOf(item)->opened);
  EXPECT_TRUE(WaitLogged("#WOpen failed"));
  EXPECT_FALSE(window->openBusy);
}

// Two devices answer from one address: the warning names the later one; both items stay.
TEST_F(WindowDevices, TwoDevicesOnOneAddressAreBothListedWithAWarning) {
  AddCamera("198.51.100.1", "198.51.100.10", kFirst,
            std::string(R"({"discovery": {"twin": {"camera_id": ")") + kSecond + R"("}}})");
  OpenWindow();
  ASSERT_TRUE(WaitItem(Shown(kFirst)));
  ASSERT_TRUE(WaitItem(Shown(kSecond)));
  EXPECT_TRUE(WaitLogged("#EIP duplicate, please check camera:" + Shown(kSecond)));
  EXPECT_EQ(Item(Shown(kSecond))->toolTip(0), Item(Shown(kFirst))->toolTip(0));
  EXPECT_EQ(ui->tree_camera->topLevelItemCount(), 2);
}

// The close button with two open cameras closes both, in tree order, before the window closes.
TEST_F(WindowDevices, ShutdownClosesEveryOpenCameraInTreeOrder) {
  AddCamera("198.51.100.1", "198.51.100.10", kFirst, "");
  AddCamera("192.0.2.1", "192.0.2.10", kSecond, "");
  OpenWindow();
  ASSERT_TRUE(WaitItem(Shown(kFirst)));
  ASSERT_TRUE(WaitItem(Shown(kSecond)));
  std::vector<QString> order;
  for (int i = 0; i < ui->tree_camera->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui->tree_camera->topLevelItem(i);
    order.push_back(CameraOf(item)->CameraId());
    ASSERT_EQ(Click(item).back(), "Close");
  }
  window->show();
  ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_qz_close_clicked"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->cameraMap.empty());
  EXPECT_FALSE(window->searchTimer.isActive());
  QStringList closes = UserLog().filter("#IClose device");
  ASSERT_EQ(closes.size(), 2) << closes.join('\n').toStdString();
  EXPECT_TRUE(closes[0].contains(order[0]));
  EXPECT_TRUE(closes[1].contains(order[1]));
  for (const char* id : {kFirst, kSecond})
    EXPECT_TRUE(PumpUntil([&]() { return EventCount(id, "privilege_released") >= 1; }, 10s)) << id;
}

}  // namespace
