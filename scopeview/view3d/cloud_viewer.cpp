#include "cloud_viewer.h"

CloudViewer::CloudViewer(MainWindow* owner, int pick_mode, QWidget* parent)
    : QMainWindow(parent), owner_(owner), pick_mode_(pick_mode) {}

void CloudViewer::ShowCameraModel(int) {}
void CloudViewer::SetViewType(int) {}
void CloudViewer::ResetView(bool) {}
void CloudViewer::ClearHoleShapes() {}
void CloudViewer::ClearAvoidanceBoxes() {}
void CloudViewer::UpdateCloudFromImage(const cv::Mat&, const cv::Mat&, bool, bool, float) {}
void CloudViewer::UpdateCloud(pcl::PointCloud<PointT>) {}
void CloudViewer::DrawAvoidanceBoxes(const void*) {}
void CloudViewer::DrawAvoidanceResult(const void*) {}

// Without a view there is no shown cloud: nothing is written or logged.
bool CloudViewer::SaveCloud(Cloud_data_info) { return false; }
