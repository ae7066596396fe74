// An address change confirmed in the IP configuration tool, carried out by the window on a
// streaming camera: the emulator (198.51.100.10) on a veth pair in a private network, tshark on the
// host side of the pair. Every case runs in a process of its own.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "camera_wrapper.h"
#include "child_process.h"
#include "ip_configure_tool.h"
#include "main_window.h"
#include "shell_support.h"
#include "test_network.h"
#include "tools_support.h"
#include "ui_ip_configure_tool.h"
#include "ui_mainwindow.h"

namespace {

using namespace std::chrono_literals;

// The device list's stream switch and close, as the device list carries them out.
class IpWindow : public MainWindow {
 public:
  int collections = 0, closes = 0, searches_pending_at_close = 0;
  void ImgCollection(QTreeWidgetItem* item) override {
    ++collections;
    Of(item)->stop();
  }
  bool CloseDevice(QTreeWidgetItem* item, bool) override {
    ++closes;
    return Of(item)->close();
  }

 private:
  CameraPtr Of(QTreeWidgetItem* item) {
    return cameraMap.at(static_cast<SqHandle>(item->data(0, IpConfigureTool::kHandleRole).toULongLong()));
  }
};

TEST(IpChange, StreamingCameraTakesTheNewAddressAndIsClosed) {
  std::string error;
  ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  LanguageGuard english(0);
  WorkingFolder folder;
  UserLog log(folder);
  testutil::TestNetwork net({"198.51.100.1", 24, ""}, {"198.51.100.10", 24, ""});
  ASSERT_TRUE(net.ok()) << net.error();
  testutil::ChildProcess emulator({"ip", "netns", "exec", net.camera_ns(), "python3", CAMERA_EMULATOR, "--netns-ok",
                                   "--broadcast", "--lifetime", "60", "--ip", "198.51.100.10", "--camera-id",
                                   "0123456789ABCDEF", "--event-log", folder.file("events.jsonl").toStdString()});
  ASSERT_TRUE(emulator.WaitForText("READY", 30s));
  QzDeviceInfo* list = nullptr;
  int count = 0;
  ASSERT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
  ASSERT_EQ(count, 1);
  const QzDeviceInfo info = list[0];

  IpWindow window;
  const CameraPtr camera = std::make_shared<Camera>(info, &window);
  window.cameraMap[info.handle] = camera;
  auto* item = new QTreeWidgetItem(window.form()->tree_camera, QStringList{"camera"});
  item->setData(0, IpConfigureTool::kHandleRole, QVariant::fromValue<qulonglong>(info.handle));
  std::unique_ptr<IpConfigureTool> own_tool;
  if (window.ipTool == nullptr) {
    own_tool = std::make_unique<IpConfigureTool>();
    QObject::connect(own_tool.get(), &IpConfigureTool::ChangeIpConfig, &window, [&window](SqHandle h, QString ip, QString mask, QString gateway) {
      QMetaObject::invokeMethod(&window, "ModifyIp", Q_ARG(SqHandle, h), Q_ARG(QString, ip), Q_ARG(QString, mask),
                                Q_ARG(QString, gateway));
    });
  }
  IpConfigureTool* tool = window.ipTool != nullptr ? window.ipTool : own_tool.get();
  tool->UpdateDevices({{info.handle, info}});

  ASSERT_TRUE(camera->open(1));
  ASSERT_TRUE(camera->start());
  ASSERT_TRUE(camera->streaming);

  testutil::ChildProcess capture({"tshark", "-l", "-n", "-i", net.host_if(), "-f", "udp port 3956", "-d",
                                  "udp.port==3956,gvcp", "-T", "fields", "-e", "gvcp.cmd.command", "-e", "udp.payload"});
  ASSERT_TRUE(capture.WaitForText("Capture started", 20s));

  // IP, netmask and gateway typed into the tool's rows, then confirmed.
  QTreeWidget* tree = tool->form()->treeWidget;
  QTreeWidgetItem* row = tree->topLevelItem(0);
  for (const auto& edit : std::vector<std::pair<int, QString>>{{1, "192.0.2.20"}, {2, "255.255.255.0"}, {3, "192.0.2.1"}}) {
    ASSERT_TRUE(QMetaObject::invokeMethod(tool, "on_treeWidget_itemDoubleClicked", Q_ARG(QTreeWidgetItem*, row->child(edit.first)),
                                          Q_ARG(int, 1)));
    auto* editor = qobject_cast<QLineEdit*>(tree->itemWidget(row->child(edit.first), 1));
    ASSERT_NE(editor, nullptr);
    editor->setText(edit.second);
    emit editor->editingFinished();
  }
  auto* confirm = qobject_cast<QPushButton*>(tree->itemWidget(row, 1));
  ASSERT_NE(confirm, nullptr);
  confirm->click();

  EXPECT_EQ(window.collections, 1);
  EXPECT_FALSE(camera->streaming);
  EXPECT_EQ(window.closes, 1);
  EXPECT_FALSE(camera->opened);
  EXPECT_TRUE(window.restartPending);
  EXPECT_TRUE(PumpUntil([&]() { return log.Lines().contains("#IModifying IP completed, device has automatically shut down"); }, 10s))
      << log.Lines().join('\n').toStdString();
  // On the wire: the persistent address 192.0.2.20 (c0000214) written to register 0x064C.
  EXPECT_TRUE(capture.WaitForText("0000064cc0000214", 10s));
  capture.Stop(SIGINT);
  // Once the camera is listed at its new address the search returns to its normal period.
  EXPECT_TRUE(PumpUntil([&]() { return !window.restartPending && window.searchTimer.interval() == 5000; }, 40s))
      << "restart pending " << window.restartPending << ", search every " << window.searchTimer.interval() << " ms";
}

}  // namespace
