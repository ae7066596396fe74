// Applying an address change confirmed in the IP configuration tool.
#include <QTreeWidget>

#include "camera_wrapper.h"
#include "ip_configure_tool.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

void MainWindow::ModifyIp(SqHandle handle, QString ip, QString mask, QString gateway) {
  const auto found = cameraMap.find(handle);
  if (found == cameraMap.end() || !found->second) return;
  const CameraPtr camera = found->second;  // kept alive through the pumping calls below
  QTreeWidgetItem* item = nullptr;
  // The last top-level item whose handle role matches is used; if there is none, nothing changes.
  for (int i = 0; i < ui_->tree_camera->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = ui_->tree_camera->topLevelItem(i);
    if (static_cast<SqHandle>(top->data(0, IpConfigureTool::kHandleRole).toULongLong()) == handle) item = top;
  }
  if (item == nullptr) return;
  // For a streaming camera, ImgCollection runs for the item before the address changes.
  if (camera->streaming) ImgCollection(item);
  // A refused change returns before closing, restart tracking and search.
  if (!camera->ModifyIp(ip, mask, gateway)) return;
  if (camera->opened) {
    CloseDevice(item, false);
    AddMessageToLabel(LanguageText("修改IP完成，设备已自动关闭", "Modifying IP completed, device has automatically shut down"), 0);
  }
  // The new address and the clock are recorded for the pending restart, then devices are searched
  // again.
  restartPending = true;
  restartAddress_ = ip;
  restartClock_.start();
  SearchDevices();
}
