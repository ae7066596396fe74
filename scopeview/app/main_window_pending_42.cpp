// Stand-in bodies of members that the device panels build; removed when they land.
#include <QTreeWidget>

#include "main_window.h"
#include "ui_mainwindow.h"

void MainWindow::ShowDeviceInfo() { ui_->tree_camera_prop->clear(); }
