// Operations of other parts of the window that the construction and the device list call, until
// those parts land with their own bodies.
#include <QAction>
#include <QMenu>

#include "img_label.h"
#include "ip_configure_tool.h"
#include "main_window.h"

void MainWindow::RefreshDeviceState() {}
void MainWindow::RefreshDevicePanels(bool) {}
void MainWindow::RefreshParameterPanels(bool) {}
void MainWindow::ShowDeviceInfo() {}
void MainWindow::ApplyLanguage() {}

void MainWindow::AddMenuAction(QMenu* menu, const char* text, int id) {
  auto* action = new QAction(QString::fromUtf8(text), menu);
  action->setData(id);
  action->setVisible(true);
  menu->addAction(action);
  connect(action, &QAction::triggered, this, &MainWindow::MenuAction);
}

void MainWindow::CreateImageView(ImgLabel** view, const QString& tip) {
  *view = new ImgLabel(this);
  (*view)->setToolTip(tip);
  connect(*view, &ImgLabel::SendXYonMat, this, &MainWindow::StatisNewXYData);
}

void ImgLabel::ClearImage() {}
void IpConfigureTool::UpdateDevices(std::map<SqHandle, QzDeviceInfo>) {}
