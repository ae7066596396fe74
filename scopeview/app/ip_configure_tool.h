// The IP configuration tool window.
#pragma once

#include <QMainWindow>
#include <QString>

#include <map>

#include "viewer_types.h"

class QTreeWidgetItem;

class IpConfigureTool : public QMainWindow {
  Q_OBJECT

 public:
  explicit IpConfigureTool(QWidget* parent = nullptr);
  // Called by the device list after each search: the devices found.
  void UpdateDevices(std::map<SqHandle, QzDeviceInfo> devices);

 signals:
  void ChangeIpConfig(SqHandle handle, QString ip, QString mask, QString gateway);

 private slots:
  void inputEdit_editingFinished();
  void RevertChange();
  void ConfirmChange();
  void on_toolButton_top_clicked();
  void on_toolButton_close_clicked();
  void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);
  void on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
};
