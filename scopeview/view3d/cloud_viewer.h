// The viewer's 3-D view. This build has no rendering behind it: the view reports itself not
// available, so every drawing operation returns at once and nothing is saved.
#pragma once

#include <QMainWindow>

#include <opencv2/core/mat.hpp>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <string>

#include "viewer_types.h"

class MainWindow;

using PointT = pcl::PointXYZRGB;

class CloudViewer : public QMainWindow {
  Q_OBJECT

 public:
  CloudViewer(MainWindow* owner, int pick_mode, QWidget* parent = nullptr);

  void ShowCameraModel(int show);
  void SetViewType(int type);
  void ResetView(bool world_frame);
  void ClearHoleShapes();
  void ClearAvoidanceBoxes();
  void UpdateCloudFromImage(const cv::Mat& xyz, const cv::Mat& colour, bool colour_on, bool ground_patch,
                            float ground_y);
  void UpdateCloud(pcl::PointCloud<PointT> cloud);
  void DrawAvoidanceBoxes(const void* result_block);
  void DrawAvoidanceResult(const void* result_block);
  bool SaveCloud(Cloud_data_info info);

  bool cameraModelLoaded = false;  // no camera model is loaded without a view
  bool visualizerReady = false;    // the view is available
  bool strongRefresh = false;      // re-add the shown cloud on every update

 signals:
  void StatisNewXYData(float x, float y);
  void PickPoint(std::string, PointT*);
  void ShowPointLine();

 private:
  MainWindow* owner_;
  int pick_mode_;
};
