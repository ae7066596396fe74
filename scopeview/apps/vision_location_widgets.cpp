/*
 * Gives the vision-location window a constructor and an empty body for every method and slot.
 * Calls from outside, and the form's auto-connected slots, therefore do nothing.
 */
#include "vision_location_widgets.h"

VisionLocationWidgets::VisionLocationWidgets(QWidget* parent) : QMainWindow(parent) {}

// Pose, scan and status updates are accepted and dropped: nothing is stored or drawn.
void VisionLocationWidgets::UpdatePose(double, double, double) {}
void VisionLocationWidgets::SetLaserScan(float, float, float, float, float, float, const std::vector<float>&) {}
void VisionLocationWidgets::ShowStatusFlags(const std::map<QString, int>&) {}
void VisionLocationWidgets::ShowStatusText(const QString&, int) {}

void VisionLocationWidgets::ChangePointColor(int) {}
void VisionLocationWidgets::on_pushButton_top_clicked() {}
void VisionLocationWidgets::on_spinBox_valueChanged(int) {}
void VisionLocationWidgets::on_pushButton_hide_clicked() {}
void VisionLocationWidgets::on_spinBox_2_valueChanged(int) {}
void VisionLocationWidgets::on_pushButton_send_relocation_clicked() {}
