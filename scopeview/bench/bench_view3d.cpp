// The 3-D view's frame path, 640 x 480 depth frames: the view's own step (image to cloud and actor
// update) and its render, side by side with a bare PCLVisualizer fed by updatePointCloud, and with
// PCL's organized conversion of the same frames (z as depth, colour bytes).
//
//   ./scripts/netns-run.sh scopeview/tests/with-xvfb.sh env SCOPEVIEW_VRAM_MIB=512 QT_QPA_PLATFORM=xcb \
//     build/bin/scopeview_view3d_bench
//
// Under Xvfb the render runs on Mesa's software renderer: its figures are reported, not goals.
#include <QApplication>
#include <QVTKOpenGLNativeWidget.h>

#include <benchmark/benchmark.h>
#include <pcl/compression/organized_pointcloud_conversion.h>
#include <pcl/visualization/pcl_visualizer.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <memory>
#include <vector>

#include "cloud_viewer.h"
#include "graphics_probe.h"

namespace {

constexpr int kRows = 480, kColumns = 640;
constexpr float kFocal = 500;
constexpr int kFrames = 8;  // distinct frames, used in turn

// A wall at a distance that changes with the frame, as the camera's XYZ image gives it.
std::vector<cv::Mat> Frames() {
  std::vector<cv::Mat> frames;
  for (int k = 0; k < kFrames; ++k) {
    cv::Mat xyz(kRows, kColumns, CV_32FC3);
    const float z = 1500.0f + 100.0f * static_cast<float>(k);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        xyz.at<cv::Vec3f>(r, c) = cv::Vec3f((c - kColumns / 2.0f) / kFocal * z, (r - kRows / 2.0f) / kFocal * z,
                                            z + static_cast<float>((r + c) % 50));
      }
    }
    frames.push_back(xyz);
  }
  return frames;
}

pcl::PointCloud<PointT> CloudOf(const cv::Mat& xyz) {
  pcl::PointCloud<PointT> cloud(static_cast<uint32_t>(xyz.cols), static_cast<uint32_t>(xyz.rows));
  for (int r = 0; r < xyz.rows; ++r) {
    for (int c = 0; c < xyz.cols; ++c) {
      PointT& point = cloud.at(c, r);
      const cv::Vec3f& value = xyz.at<cv::Vec3f>(r, c);
      point.x = value[0], point.y = value[1], point.z = value[2];
      point.r = point.g = point.b = point.a = 255;
    }
  }
  return cloud;
}

struct Shared {
  std::vector<cv::Mat> frames = Frames();
  std::unique_ptr<CloudViewer> view;
};

Shared& State() {
  static Shared shared;
  if (!shared.view) {
    shared.view = std::make_unique<CloudViewer>(nullptr, 0);
    shared.view->resize(800, 600);
    shared.view->show();
    for (int i = 0; i < 50 && (shared.view->vtkWidget == nullptr || !shared.view->vtkWidget->isValid()); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return shared;
}

bool ViewReady(benchmark::State& state) {
  if (!State().view->visualizerReady || !State().view->vtkWidget->isValid()) {
    state.SkipWithError("no 3-D view: run under an X server with SCOPEVIEW_VRAM_MIB set");
    return false;
  }
  return true;
}

// The view's step: image to cloud and the actor's update (after the first three re-adds).
void ViewStep(benchmark::State& state) {
  if (!ViewReady(state)) return;
  Shared& shared = State();
  size_t k = 0;
  for (auto _ : state) {
    shared.view->UpdateCloudFromImage(shared.frames[k++ % kFrames], cv::Mat(), false, false, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ViewStep)->Unit(benchmark::kMillisecond);

// The view's step and one render of the window: clouds drawn per second.
void ViewStepAndRender(benchmark::State& state) {
  if (!ViewReady(state)) return;
  Shared& shared = State();
  vtkRenderWindow* window = shared.view->vtkWidget->renderWindow();
  size_t k = 0;
  for (auto _ : state) {
    shared.view->UpdateCloudFromImage(shared.frames[k++ % kFrames], cv::Mat(), false, false, 0);
    window->Render();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ViewStepAndRender)->Unit(benchmark::kMillisecond);

// A bare visualiser of the same size, fed the same frames as clouds through updatePointCloud.
void BareVisualizerUpdateAndRender(benchmark::State& state) {
  if (!ViewReady(state)) return;
  Shared& shared = State();
  std::vector<pcl::PointCloud<PointT>::Ptr> clouds;
  for (const cv::Mat& frame : shared.frames) clouds.push_back(std::make_shared<pcl::PointCloud<PointT>>(CloudOf(frame)));
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
  window->AddRenderer(renderer);
  pcl::visualization::PCLVisualizer visualizer(renderer, window, "bare", false);
  QVTKOpenGLNativeWidget widget;
  widget.setRenderWindow(window);
  visualizer.setupInteractor(widget.interactor(), widget.renderWindow());
  widget.resize(800, 600);
  widget.show();
  for (int i = 0; i < 50 && !widget.isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  visualizer.addPointCloud<PointT>(clouds[0], "cloud");
  visualizer.setCameraPosition(0, 0, -1000, 0, 0, 1000, 0, -1, 0);  // the view's own start: the wall in sight
  size_t k = 0;
  for (auto _ : state) {
    const auto& cloud = clouds[k++ % kFrames];
    visualizer.updatePointCloud<PointT>(cloud, pcl::visualization::PointCloudColorHandlerRGBField<PointT>(cloud), "cloud");
    window->Render();
  }
  state.SetItemsProcessed(state.iterations());
  widget.setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
}
BENCHMARK(BareVisualizerUpdateAndRender)->Unit(benchmark::kMillisecond);

// PCL's conversion of a depth image with colour bytes into an organized cloud.
void PclOrganizedConversion(benchmark::State& state) {
  const std::vector<cv::Mat> frames = Frames();
  std::vector<std::vector<float>> depths;
  for (const cv::Mat& frame : frames) {
    std::vector<float> depth;
    depth.reserve(frame.total());
    for (int r = 0; r < frame.rows; ++r)
      for (int c = 0; c < frame.cols; ++c) depth.push_back(frame.at<cv::Vec3f>(r, c)[2] / 1000.0f);
    depths.push_back(std::move(depth));
  }
  std::vector<std::uint8_t> colours(static_cast<size_t>(kRows) * kColumns * 3, 255);
  pcl::PointCloud<PointT> cloud;
  size_t k = 0;
  for (auto _ : state) {
    pcl::io::OrganizedConversion<PointT, true>::convert(depths[k++ % kFrames], colours, false, kColumns, kRows, kFocal,
                                                       cloud);
    benchmark::DoNotOptimize(cloud.points.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PclOrganizedConversion)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  PrepareViewSurfaceFormat();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  State().view.reset();
  benchmark::Shutdown();
  return 0;
}
