// The IP configuration tool window: every camera of the last device search with its MAC, IP,
// netmask and gateway, the last three editable in place; a confirmed change goes out as
// ChangeIpConfig. Frameless, dragged by its title bar. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <map>

#include "viewer_types.h"

class QLineEdit;
class QTreeWidgetItem;
struct Ui_IpConfigureToolClass;

class IpConfigureTool : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kHandleRole = Qt::UserRole + 1;    // 257: the device's SqHandle
  static constexpr int kModifiedRole = Qt::UserRole + 2;  // 258: rows wait for confirmation

  explicit IpConfigureTool(QWidget* parent = nullptr);
  ~IpConfigureTool() override;

  void UpdateDevices(std::map<SqHandle, QzDeviceInfo> list);
  void AddOrUpdateDevice(const QzDeviceInfo& info);
  void RemoveDevice(SqHandle handle);
  void UpdateLanguage();

  Ui_IpConfigureToolClass* form() const { return ui; }
  bool alwaysOnTop() const;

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

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The device row that holds the sender button in column 1 or 2, or nullptr.
  QTreeWidgetItem* SenderRow() const;
  void CloseEditor();
  void ClearButtons(QTreeWidgetItem* device_row);
  // Widens the button columns to their buttons' texts, and the tool with them up to its screen.
  void FitColumns();

  QTreeWidgetItem* edit_item = nullptr;
  QLineEdit* edit_line = nullptr;
  std::map<SqHandle, QzDeviceInfo> devices;
  Ui_IpConfigureToolClass* ui;
};
