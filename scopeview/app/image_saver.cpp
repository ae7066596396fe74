/*
 * Writes camera frames to files on the saver's thread. Each round of saveImage fetches the depth,
 * amplitude and colour images through the camera's GetImage and hands the cloud path to the
 * viewer, and every file of one round shares a timestamped base under save_dir. Rounds are paced
 * by kFramePeriodMs, stop_flag ends a continuous save between rounds, and finished is emitted once
 * per request. JetColor maps a value in 0..1 to a pseudo colour.
 */
#include "image_saver.h"

#include <QDateTime>
#include <QString>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "main_window.h"
#include "ui_language.h"

namespace {

// Writes a non-empty image to path and reports it; an empty image or a failed write says nothing.
void WriteImage(const cv::Mat& image, const std::string& path, MainWindow* window) {
  if (image.empty()) return;
  bool written = false;
  try {
    written = cv::imwrite(path, image);
  } catch (const cv::Exception&) {
    written = false;  // a type the format cannot hold
  }
  if (written && window != nullptr)
    window->AddMessageToLabel(LanguageText("保存完成，路径: ", "Save success, path: ") + QString::fromStdString(path), 0);
}

}  // namespace

ImageSaver::ImageSaver(QObject* parent) : QObject(parent) {}

void ImageSaver::saveImage(CameraPtr devi, Image_data_info image_type) {
  using Clock = std::chrono::steady_clock;
  // Deadlines advance by a fixed step from the request's start, so a round that overruns the
  // period does not sleep at all.
  auto deadline = Clock::now() + std::chrono::milliseconds(kFramePeriodMs);
  if (devi && image_type.save_count != 0) {
    for (uint32_t i = 0;; ++i) {
      const std::string base =
          devi->save_dir + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmsszzz").toStdString();
      if (image_type.save_depth) {
        cv::Mat depth = devi->GetImage(0).second;
        if (!depth.empty() && depth.type() == CV_32FC1) {
          cv::Mat scaled;
          // A float depth of 123.4 is stored as 1234.
          depth.convertTo(scaled, CV_16U, 10.0);  // rounded and clamped to 0..65535
          depth = scaled;
        }
        WriteImage(depth, base + "_d.pgm", window);
      }
      if (image_type.save_amplitude) WriteImage(devi->GetImage(1).second, base + "_a.pgm", window);
      if (image_type.save_rgb) WriteImage(devi->GetImage(2).second, base + "_r.png", window);
      if (image_type.save_cloud) {
        image_type.cloud_info.path = base + "_t.pcd";
        if (viewer != nullptr) viewer->SaveCloud(image_type.cloud_info);
      }
      // The stop check comes after the round, so one round is written even when stop_flag is
      // already true.
      if (stop_flag) break;
      // Every round, the last one included, waits for its deadline before the count check; a
      // single save therefore ends one period after it began.
      std::this_thread::sleep_until(deadline);
      deadline += std::chrono::milliseconds(kFramePeriodMs);
      if (!(i + 1 < image_type.save_count)) break;
    }
  }
  if (image_type.save_count > 1) ++continuous_finished;
  emit finished();
}

void JetColor(float v, unsigned char out[3]) {
  // Below the range or not a number: 0; above it: 255 (converted only once in range).
  const float scaled = v * 255;
  int a = 0;
  // For v = 0.5, scaled is 127.5 and a is 127, which gives red 252, green 255 and blue 3.
  if (scaled > -1.0f) a = scaled < 255.0f ? static_cast<int>(scaled) : 255;
  int r = 0, g = 0, b = 0;
  if (a <= 0) {
  } else if (a < 32) {
    b = 8 * a - 1;
  } else if (a < 64) {
    g = 8 * (a - 32);
    b = 255;
  } else if (a < 128) {
    r = 4 * (a - 64);
    g = 255;
    b = 255 - 4 * (a - 64);
  } else if (a < 192) {
    r = 255;
    g = 255 - 4 * (a - 128);
  } else {
    r = 255 - 4 * (a - 192);
  }
  out[0] = static_cast<unsigned char>(r);
  out[1] = static_cast<unsigned char>(g);
  out[2] = static_cast<unsigned char>(b);
}
