// What the live display computes from a camera's frames and result blocks: the texts of the
// application results, the location status section, the rate labels and the value under a view's
// cursor. GUI thread only.
#pragma once

#include <QString>

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "img_label.h"

class Camera;
class QLabel;
namespace Ui {
class MainWindow;
}

// The location status section of a vision-location result.
struct LocationStatus {
  bool odom_online = false;
  bool image_online = false;
  bool laser_online = false;
  bool spare_flag_3 = false;
  bool spare_flag_4 = false;
  std::string map_name;
  std::array<float, 5> laser_header{};
  std::vector<float> ranges;
};

// Reads the section of `length` bytes at `section`; every record is checked against its accepted
// length and against the end of the section before it is read.
LocationStatus ParseLocationStatus(const uint8_t* section, size_t length);

// Result texts in the current language; a status outside a table gets its last row.
QString ObstacleStatusText(int status);
QString PalletStatusText(int status);
QString LocationStatusText(int status);

// The frame rate as the rate labels show it: nearest integer, halves away from zero.
int RoundedRate(float value);
// The rate label: the value right-aligned in two characters, the background by its size.
void ShowRateLabel(QLabel* label, const QString& format, int value);
QString TemperatureText(float celsius);
// Gives the information strips' read-outs the width of their widest values in the current language,
// so that the strips keep their size as the values change; the first strip may be as wide as its
// texts need.
void ReserveReadoutWidths(Ui::MainWindow& ui);

// The image value at the probe's pixel, kept to 16 bits; 0 outside the image or for other types.
void UpdateCursorValue(const cv::Mat& image, CursorProbe& probe);
// Hands the camera's image of the kind to the view and fills the value label (may be null).
void UpdateImageView(Camera& camera, int kind, ImgLabel* view, QLabel* label, const QString& format, int width,
                     bool repaint);
// A copy of the view's coloured image; waits for a running update of the view.
cv::Mat CopyShownImage(ImgLabel* view);
