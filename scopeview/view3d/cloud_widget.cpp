/*
 * Builds the cloud tool dialog as a vertical column of ten caption labels whose texts come from
 * ApplyLanguage, and, when a viewer is given, ties the viewer's ShowPointLine signal to the slot
 * of the same name. Every slot has an empty body, so no user action changes any state.
 * FileReadable only opens the file for reading and closes it again.
 */
#include "cloud_widget.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "cloud_viewer.h"
#include "ui_language.h"

CloudWidget::CloudWidget(MainWindow* owner, CloudViewer* viewer, QWidget* parent)
    : QDialog(parent), owner_(owner), viewer_(viewer) {
  // Registered under this name so ColorPoint* values can be carried by queued signal connections.
  qRegisterMetaType<ColorPoint*>("ColorPoint*");
  auto* layout = new QVBoxLayout(this);
  for (auto& caption : captions_) {
    caption = new QLabel(this);
    layout->addWidget(caption);
  }
  // The slot's default arguments let it match the signal, which has no arguments; without a viewer
  // nothing is connected.
  if (viewer_ != nullptr)
    connect(viewer_, SIGNAL(ShowPointLine()), this, SLOT(ShowPointLine()));
  ApplyLanguage();
}

void CloudWidget::ApplyLanguage() {
  // Rows are in the order of captions_, Chinese first and English second, and there must be
  // exactly as many rows as captions for the loop below.
  static const char* const kTexts[10][2] = {
      {"设置点选点颜色：", "Set point selection color: "},
      {"设置焦点点颜色：", "Set focal point color: "},
      {"设置两点测距线颜色：", "Color of the two-point line: "},
      {"设置点云颜色：", "Set point cloud color: "},
      {"设置背景颜色：", "Set Background Color: "},
      {"删除测距线", "Delete ranging line"},
      {"定位到测距线", "Going to the ranging line"},
      {"定位速度", "Positioning speed"},
      {"定位线距离", "Line Distance"},
      {"拖拽文件或文件夹到此处", "Drag and drop files or folders here"},
  };
  for (size_t i = 0; i < captions_.size(); ++i)
    captions_[i]->setText(LanguageText(kTexts[i][0], kTexts[i][1]));
}

void CloudWidget::slotItemclicked(QModelIndex, QModelIndex) {}
void CloudWidget::slotItemChanged(QStandardItem*) {}
void CloudWidget::ShowContextMenu(QPoint) {}
void CloudWidget::DeleteCloud() {}
void CloudWidget::PickPoint(std::string, ColorPoint*) {}
void CloudWidget::ChangePointColor(int) {}
void CloudWidget::ChangeLineColor(int) {}
void CloudWidget::ChangeBackgroudColor(int) {}
void CloudWidget::ChangeCloudColor(int) {}
void CloudWidget::OtherChange(int) {}
void CloudWidget::PointAlgorithm() {}
void CloudWidget::MoveCamera() {}
void CloudWidget::on_pushButton_clear_clicked() {}
void CloudWidget::on_pushButton_show_line_clicked() {}
void CloudWidget::ShowPointLine(std::string, ColorPoint*) {}

// Opens and closes the file without reading any bytes; an empty file that opens still counts as
// readable.
bool FileReadable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  file.close();
  return true;
}
