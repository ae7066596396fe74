// The cloud tool dialog around the 3-D view. In this build it holds its captions only; its slots
// do nothing until the view behind it exists.
#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPoint>
#include <QString>

#include <array>
#include <string>

#include <pcl/point_types.h>

class CloudViewer;
class MainWindow;
class QLabel;
class QStandardItem;

using ColorPoint = pcl::PointXYZRGB;
Q_DECLARE_METATYPE(ColorPoint*)

class CloudWidget : public QDialog {
  Q_OBJECT

 public:
  CloudWidget(MainWindow* owner, CloudViewer* viewer, QWidget* parent = nullptr);

  // The ten captions of the tool in the language of UiLanguage.
  void ApplyLanguage();
  // The caption widgets, in the order ApplyLanguage writes them.
  const std::array<QLabel*, 10>& Captions() const { return captions_; }

 private slots:
  void slotItemclicked(QModelIndex, QModelIndex);
  void slotItemChanged(QStandardItem*);
  void ShowContextMenu(QPoint);
  void DeleteCloud();
  void PickPoint(std::string, ColorPoint*);
  void ChangePointColor(int val);
  void ChangeLineColor(int val);
  void ChangeBackgroudColor(int val);
  void ChangeCloudColor(int val);
  void OtherChange(int val);
  void PointAlgorithm();
  void MoveCamera();
  void on_pushButton_clear_clicked();
  void on_pushButton_show_line_clicked();
  void ShowPointLine(std::string p_name = std::string(), ColorPoint* pt = nullptr);

 private:
  MainWindow* owner_;
  CloudViewer* viewer_;
  std::array<QLabel*, 10> captions_{};
};

// True when the file opens for reading.
bool FileReadable(const QString& path);
