// The vision-location window. In this build it is an empty window: the map, robot and laser
// drawing come with the vision-location tools.
#pragma once

#include <QMainWindow>
#include <QString>

#include <map>
#include <vector>

class VisionLocationWidgets : public QMainWindow {
  Q_OBJECT

 public:
  explicit VisionLocationWidgets(QWidget* parent = nullptr);

  void UpdatePose(double x, double y, double theta);
  void SetLaserScan(float first_angle, float last_angle, float header, float extrinsic_x, float extrinsic_y,
                    float extrinsic_yaw, const std::vector<float>& ranges);
  void ShowStatusFlags(const std::map<QString, int>& flags);
  void ShowStatusText(const QString& text, int level);

 signals:
  void Repositioning();

 private slots:
  void ChangePointColor(int);
  void on_pushButton_top_clicked();
  void on_spinBox_valueChanged(int);
  void on_pushButton_hide_clicked();
  void on_spinBox_2_valueChanged(int);
  void on_pushButton_send_relocation_clicked();
};
