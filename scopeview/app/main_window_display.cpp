// The live display: one refresh per display-timer tick of the current camera's images, 3-D cloud,
// on-board application result, cursor values, rate, temperature and frame-count labels.
#include <QLabel>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "camera_wrapper.h"
#include "cloud_viewer.h"
#include "img_label.h"
#include "live_display.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "vision_location_widgets.h"

namespace {

// Feature ids the display reads.
constexpr int kAlgorithmMode = 1065;
constexpr int kDepthRate = 2004;
constexpr int kAmplitudeRate = 2005;
constexpr int kColourRate = 2006;
constexpr int kTemperature = 2007;
// Image kinds of Camera::GetImage and result kinds of Camera::get_data.
constexpr int kDepthImage = 0, kAmplitudeImage = 1, kColourImage = 2, kXyzImage = 3;
constexpr int kPalletResult = 4, kLocationResult = 5, kObstacleResult = 6, kObstacle2Result = 7;
// The location status section starts here in a vision-location block.
constexpr size_t kLocationSection = 24;

// One status code with its text in each interface language; LanguageText picks the Chinese or the
// English text.
struct StatusRow {
  int status;
  const char* chinese;
  const char* english;
};

// Obstacle result codes 0 down to -6; RowText uses kObstacleOther for any other code.
const StatusRow kObstacleRows[] = {
    {0, "正常避障", "Normal"},
    {-1, "未设置地面", "No ground set up: -1"},
    {-2, "未设置输入", "Input not set: -2"},
    {-3, "范围内无点云", "AvNoPointInRange: -3"},
    {-4, "过滤地面后点云为空", "AvNoPointAfterFilterGround: -4"},
    {-5, "半径滤波后点云为空", "AvNoPointAfterRadiusFilter: -5"},
    {-6, "未得到分割结果", "No segmentation results: -6"},
};
// The status field of a fallback row is never compared; RowText uses the row only when no table
// row matches.
const StatusRow kObstacleOther = {0, "未定义的错误", "Unknown error: -99"};

const StatusRow kPalletRows[] = {
    {0, "检测成功", "Detection successful"},
    {-1, "未检测到地面", "No ground detected"},
    {-2, "未定位到托盘腿", "Not located on the pallet legs"},
    {-3, "托盘距离过远", "The tray distance is too far"},
    {-4, "相机安装高度未设置", "Installation height not set"},
    {-5, "未检测到托盘横杆: ", "No tray crossbar detected"},
};
const StatusRow kPalletOther = {0, "未知错误", "Unknown error"};

const StatusRow kLocationRows[] = {
    {-1, "状态: 重定位中", "Status: Repositioning"},
    {0, "状态: 正常定位中", "Status: Normal"},
    {1, "状态: 重定位失败", "Status: RelocFailed"},
    {2, "状态: 打滑", "Status: Slipping"},
    {3, "状态: 丢失二维码", "Status: LoseQR"},
    {4, "状态: 切换定位模式失败", "Status: ChangeFailed"},
    {5, "状态: 需要复位", "Status: NeedReset"},
    {6, "状态: 重定位中", "Status: Relocating"},
    {7, "状态: 图片输入异常", "Status: NoTopImage"},
    {8, "状态: 里程计超时异常", "Status: NoOdom"},
    {9, "点云数据超时", "Point cloud data timeout"},
    {20, "正常建图中", "In normal mapping"},
    {21, "建图异常", "Abnormal mapping"},
    {22, "激光超时", "Laser timeout"},
    {23, "激光位姿数据超时", "Laser pose data timeout"},
};
// ShowImg appends "s:" and the number to this text, so status 12 shows as "Status: Unknown: s:12".
const StatusRow kLocationOther = {0, "状态: 未知: ", "Status: Unknown: "};

template <size_t N>
QString RowText(const StatusRow (&rows)[N], const StatusRow& other, int status) {
  // This is a linear search for the first row with an equal status, falling back to other.
  // PalletStatusText(-3) gives the tray-distance row, and PalletStatusText(7) gives the
  // unknown-error row.
  const auto row = std::find_if(std::begin(rows), std::end(rows), [status](const StatusRow& r) { return r.status == status; });
  const StatusRow& chosen = row != std::end(rows) ? *row : other;
  return LanguageText(chosen.chinese, chosen.english);
}

// The bytes are copied rather than cast, so the offset needs no alignment. The caller must keep
// offset plus sizeof(T) inside the buffer.
template <typename T>
T ReadAt(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// This is wall-clock time, which can step backwards, so ShowImg compares against it with llabs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True only for a matrix that has a buffer and at least one pixel.
bool HasPixels(const cv::Mat& image) { return image.data != nullptr && image.rows > 0 && image.cols > 0 && image.total() > 0; }

// Only rows and columns are compared; type and channel count may differ.
bool SameSize(const cv::Mat& a, const cv::Mat& b) { return a.rows == b.rows && a.cols == b.cols; }

// Time of the first XYZ fetch of the process and of every later one; shared by all cameras.
constexpr int64_t kNoCloudYet = std::numeric_limits<int64_t>::min();
// It stays kNoCloudYet until the first XYZ fetch. Because the value is shared, ShowImg also checks
// lastXyzHandle before it reuses a cached cloud.
int64_t lastCloudRefreshMs = kNoCloudYet;

}  // namespace

QString ObstacleStatusText(int status) { return RowText(kObstacleRows, kObstacleOther, status); }
QString PalletStatusText(int status) { return RowText(kPalletRows, kPalletOther, status); }
QString LocationStatusText(int status) { return RowText(kLocationRows, kLocationOther, status); }

// The section holds three records in a row, each opening with an int32 length that counts its own
// 4 bytes: a flags record, a map-name record and a laser record. Any failed check returns what has
// been parsed so far, and the later fields keep their defaults.
LocationStatus ParseLocationStatus(const uint8_t* section, size_t length) {
  LocationStatus status;
  if (section == nullptr || length < 4) return status;
  const int32_t l1 = ReadAt<int32_t>(section, 0);
  // A first record of 4 to 12 bytes that fits in the section is accepted. A length of exactly 4
  // means it carries no flags byte.
  if (l1 < 4 || l1 > 12 || size_t(l1) > length) return status;
  // Bits 0 to 2 are the odometry, image and laser online flags. Bits 3 and 4 are kept but not
  // shown by ShowImg.
  if (l1 > 4) {
    const uint8_t flags = section[4];
    status.odom_online = (flags & 0x01) != 0;
    status.image_online = (flags & 0x02) != 0;
    status.laser_online = (flags & 0x04) != 0;
    status.spare_flag_3 = (flags & 0x08) != 0;
    status.spare_flag_4 = (flags & 0x10) != 0;
  }
  // The map-name record starts right after the first record, at offset l1.
  const size_t name_at = size_t(l1);
  if (name_at + 4 > length) return status;
  const int32_t l2 = ReadAt<int32_t>(section, name_at);
  if (l2 < 4 || l2 > 99 || name_at + size_t(l2) > length) return status;
  // The name is l2 - 4 raw bytes with no terminator needed. For example, l2 = 9 gives a 5-byte
  // name, and l2 = 4 gives an empty one.
  status.map_name.assign(reinterpret_cast<const char*>(section + name_at + 4), size_t(l2) - 4);
  const size_t laser_at = name_at + size_t(l2);
  if (laser_at + 4 > length) return status;
  const int32_t l3 = ReadAt<int32_t>(section, laser_at);
  if (l3 < 4 || l3 > 32767 || laser_at + size_t(l3) > length) return status;
  const size_t data_bytes = size_t(l3) - 4;
  // With fewer than 20 data bytes there is no header, and both the header and the ranges stay at
  // their defaults.
  if (data_bytes >= 20) {
    const size_t data_at = laser_at + 4;
    for (size_t i = 0; i < 5; ++i) status.laser_header[i] = ReadAt<float>(section, data_at + 4 * i);
    // Every whole float after the 5-float header becomes one range, and 1 to 3 trailing bytes are
    // ignored. For example, l3 = 64 leaves 60 data bytes, which gives 10 ranges.
    for (size_t at = 20; at + 4 <= data_bytes; at += 4) status.ranges.push_back(ReadAt<float>(section, data_at + at));
  }
  return status;
}

// NaN or infinity gives 0. Other values are clamped to ±1e6 first so that lround fits in an int.
// For example, 11.6 gives 12.
int RoundedRate(float value) {
  if (!std::isfinite(value)) return 0;
  const float bounded = std::clamp(value, -1.0e6f, 1.0e6f);
  return int(std::lround(bounded));
}

// The value is written at a field width of 2. The background tint is chosen by band: 12 or more, 6
// to 11, or below 6. For example, 5 gives rgb(120,48,48).
void ShowRateLabel(QLabel* label, const QString& format, int value) {
  label->setText(format.arg(value, 2));
  const char* colour = value >= 12 ? "48,120,48);}" : value >= 6 ? "100,100,48);}" : "120,48,48);}";
  label->setStyleSheet(QString("QLabel{background-color:rgb(") + colour);
}

// The temperature is shown with one decimal place, for example "Temperature: 36.4 ℃".
QString TemperatureText(float celsius) {
  return LanguageText("温度: ", "Temperature: ") + QString::number(double(celsius), 'f', 1) + QString::fromUtf8(" ℃");
}

// Each readout's minimum width is set to the width of its widest expected text, so changing
// numbers never make the strips resize.
void ReserveReadoutWidths(Ui::MainWindow& ui) {
  // Digits are equally wide in the strips' font: eights stand for any value of as many digits.
  const std::pair<QLabel*, QString> samples[] = {
      {ui.label_temperature, TemperatureText(-88.8f)},
      {ui.label_depth_fps, "Depth: 88"},
      {ui.label_amp_fps, "Amp: 88"},
      {ui.label_rgb_fps, "Rgb: 88"},
      {ui.labl_d_cur_val, "DEP: 88888"},
      {ui.labl_a_cur_val, "AMP: 88888"},
      {ui.label_xyz_cur_val, QString::asprintf("x:%7.1f y:%7.1f z:%7.1f", -8888.8, -8888.8, -8888.8)},
      {ui.label_cam_frame_info, "Frame count: 88888888, Error frame count: 88888"},
  };
  for (const auto& [label, sample] : samples) {
    const QMargins margins = label->contentsMargins();
    // Both the contents margins and margin() apply on the left and on the right.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(sample) + margins.left() + margins.right() +
                           2 * label->margin());
  }
  // The form caps the first strip at 310 pixels, less than its English texts take.
  ui.widget_dynamic_info->setMaximumWidth(QWIDGETSIZE_MAX);
}

// Reads the pixel under the probe cursor of a single-channel 16-bit, 8-bit or float image. Any
// other type, or a cursor outside the pixel count, gives 0.
void UpdateCursorValue(const cv::Mat& image, CursorProbe& probe) {
  int64_t value = 0;
  // The flat index is checked against the total pixel count and then split back into a row and
  // column. With 640 columns, cursor (10,2) gives index 1290, which is row 2, column 10.
  const int64_t index = int64_t(probe.cursor_y) * image.cols + probe.cursor_x;
  if (image.data != nullptr && index >= 0 && index < int64_t(image.rows) * image.cols) {
    const int row = int(index / image.cols), col = int(index % image.cols);
    switch (image.type()) {
      case CV_16UC1: value = image.at<uint16_t>(row, col); break;
      case CV_8UC1: value = image.at<uint8_t>(row, col); break;
      case CV_32FC1: {
        // Truncation goes toward zero, so -3.7 becomes -3.
        const double v = std::trunc(double(image.at<float>(row, col)));
        // Not a number, or too large for an integer: no value.
        if (std::isfinite(v) && std::fabs(v) < 9.0e18) value = int64_t(v);
        break;
      }
      default: break;
    }
  }
  // Only the low 16 bits are kept. A float value of 70000 is stored as 4464, and -1 is stored as
  // 65535.
  probe.cursor_value = uint16_t(uint64_t(value) & 0xFFFF);
}

// When the camera has no pixels for this kind, or there is no view, the view and label keep their
// old contents. Otherwise the image is shown, the cursor is sampled, and the value is written at
// the given field width.
void UpdateImageView(Camera& camera, int kind, ImgLabel* view, QLabel* label, const QString& format, int width,
                     bool repaint) {
  const cv::Mat image = camera.GetImage(kind).second;
  if (!HasPixels(image) || view == nullptr) return;
  view->SetImage(image, repaint);
  UpdateCursorValue(image, view->probe);
  if (label != nullptr) label->setText(format.arg(uint(view->probe.cursor_value), width));
}

// An empty Mat stands in for a missing view, so SameSize and empty() still work on the result.
cv::Mat CopyShownImage(ImgLabel* view) { return view != nullptr ? view->CopyColouredImage() : cv::Mat(); }

// The view is parented to the window. Its cursor coordinates are routed to StatisNewXYData.
void MainWindow::CreateImageView(ImgLabel*& view, const QString& tip) {
  view = new ImgLabel(this);
  view->setToolTip(tip);
  view->hide();  // out of sight until its stream is turned on and it takes its place in the grid
  connect(view, &ImgLabel::SendXYonMat, this, &MainWindow::StatisNewXYData);
}

// The amplitude range is applied only when an amplitude spin box sent the signal. The depth range
// is applied on every call, including calls made from SpinBox_editingFinished.
void MainWindow::edit_image_ctrl() {
  const QObject* from = sender();
  if (ampView != nullptr && (from == ui_->spinBox_amp_min || from == ui_->spinBox_amp_max))
    ampView->SetMinMax(ui_->spinBox_amp_min->value(), ui_->spinBox_amp_max->value());
  if (depthView != nullptr) depthView->SetMinMax(ui_->spinBox_depth_min->value(), ui_->spinBox_depth_max->value());
}

void MainWindow::ShowImg() {
  // Camera calls below pump GUI events, so a later tick can start inside this one: it returns.
  if (displayLock) return;
  // The Release guard clears displayLock on every return path below, including the early ones.
  displayLock = true;
  struct Release {
    bool& busy;
    ~Release() { busy = false; }
  } release{displayLock};

  // With no camera for the current handle, nothing is drawn this tick.
  const auto found = cameraMap.find(currentHandle);
  if (found == cameraMap.end() || found->second == nullptr) return;
  if (depthView == nullptr || ampView == nullptr || rgbView == nullptr) return;
  // This shared copy keeps the camera alive even if cameraMap changes during nested event
  // processing.
  const CameraPtr camera = found->second;  // stays alive while nested slots run
  if (!camera->opened || camera->reconnecting || !camera->streaming || !camera->attributes_ready) return;
  // When the frame mode is non-zero and image sync is checked, a frame whose images are not yet in
  // sync is skipped.
  if (camera->frame_mode != 0 && ui_->checkBox_img_sync->isChecked() && !camera->ImagesInSync()) return;
  const uint64_t frame_time = camera->frame_time;
  // A tick that sees the same frame time as the last shown frame costs only this check.
  if (frame_time == camera->shown_frame_time) return;
  // The frame counts as shown from here on, even if an early return below skips part of it.
  camera->shown_frame_time = frame_time;

  // Modes 1 and 4 are obstacle avoidance, 2 is pallet and 3 is vision location; any other mode
  // shows no application result.
  const int mode = camera->GetIntValue(kAlgorithmMode, false).cur_value;
  const bool pallet_view = ui_->checkBox_qzpl->isChecked();
  // The colour view's visibility is sampled once, before any view is refreshed.
  const bool rgb_visible = rgbView->isVisible();
  const bool obstacle_mode = mode == 1 || mode == 4;
  // The depth refresh lives in a lambda because it is reused below when the depth view is hidden.
  // Its repaint is off in pallet view, where depthView shows palletViewImage instead.
  const auto refresh_depth = [&]() {
    UpdateImageView(*camera, kDepthImage, depthView, ui_->labl_d_cur_val, "DEP: %1", 4, !pallet_view);
  };

  // In obstacle modes with a non-zero accessLevel, the colour image is set without a repaint, and
  // the avoidance drawing below paints onto it.
  if (ui_->checkRgb->isChecked())
    UpdateImageView(*camera, kColourImage, rgbView, nullptr, QString(), 0, !(obstacle_mode && accessLevel != 0));
  if (ui_->checkDepthImg->isChecked()) refresh_depth();
  if (ui_->checkAmpImg->isChecked())
    UpdateImageView(*camera, kAmplitudeImage, ampView, ui_->labl_a_cur_val, "AMP: %1", 4, true);

  cv::Mat xyz;
  // A cloudFps of 0 turns the cloud off and also avoids dividing by zero.
  if (ui_->checkTofPoint->isChecked() && cloudFps != 0) {
    const int64_t now = NowMs();
    // The interval is whole milliseconds: cloudFps 3 gives 333 ms, and any rate above 1000 gives
    // 0, which means a fetch on every tick.
    const int64_t interval = 1000 / cloudFps;
    // A cached cloud is reused only if it came from the current camera.
    const bool kept = !lastXyzImage.empty() && lastXyzHandle == currentHandle;
    // llabs means a backwards jump of the clock also counts as elapsed time once it reaches the
    // interval.
    if (!kept || lastCloudRefreshMs == kNoCloudYet || std::llabs(now - lastCloudRefreshMs) >= interval) {
      lastXyzImage = camera->GetImage(kXyzImage).second;
      lastXyzHandle = currentHandle;
      lastCloudRefreshMs = now;
    }
    xyz = lastXyzImage;
  }

  if (obstacle_mode) {
    int io = 0;
    camera->SpecialControl("GetObstacleIO", &io);
    ui_->edt_ob_out->setText(QString::number(io));
    if (ui_->checkBox_linkage->isChecked()) {
      // While linkage is on, each change of the IO value from the previous tick emits one save
      // request for the streams that are enabled. lastObstacleIo is updated only while linkage is
      // on.
      if (io != lastObstacleIo) {
        Image_data_info request;
        request.save_count = 1;
        request.save_rgb = ui_->checkRgb->isChecked();
        request.save_depth = ui_->checkDepthImg->isChecked();
        request.save_amplitude = ui_->checkAmpImg->isChecked();
        request.save_cloud = ui_->checkTofPoint->isChecked();
        emit saveImageRequest(camera, request);
      }
      lastObstacleIo = io;
    }
    // Mode 4 reads the second obstacle result kind, and mode 1 reads the first.
    const AppResultBlockPtr block = camera->get_data(mode == 4 ? kObstacle2Result : kObstacleResult).second;
    // With no result block, the rest of the tick is skipped, including the cloud and the rate and
    // frame labels.
    if (block == nullptr) return;
    if (rgb_visible && accessLevel != 0) {
      if (mode == 1) rgbView->DrawAvoidanceBoxes(*block);
      else rgbView->DrawAvoidanceResult(*block);
    }
    if (cloudViewer != nullptr) {
      if (mode == 1) cloudViewer->DrawAvoidanceBoxes(block->data());
      else cloudViewer->DrawAvoidanceResult(block->data());
    }
    // The first int32 of an obstacle block is its status code.
    ui_->lineEdit_avo_status->setText(ObstacleStatusText(ReadAt<int32_t>(block->data(), 0)));
  } else if (mode == 2) {
    const AppResultBlockPtr block = camera->get_data(kPalletResult).second;
    // The pallet result is shown only on ticks that also have a cloud.
    if (block != nullptr && !xyz.empty()) {
      const uint8_t* bytes = block->data();
      const QString status = PalletStatusText(ReadAt<int32_t>(bytes, 0));
      if (pallet_view) {
        // ShowPalletView gets a freshly fetched XYZ image, not the rate-limited xyz above.
        ShowPalletView(camera->GetImage(kXyzImage).second);
        depthView->ShowImage(palletViewImage);
      }
      // The float at offset 4 is x, at 8 is y, and at 12 is yaw.
      const QString pose = QString::asprintf("\nx:   %g mm\ny:   %g mm\nyaw:   %g ", double(ReadAt<float>(bytes, 4)),
                                             double(ReadAt<float>(bytes, 8)), double(ReadAt<float>(bytes, 12))) +
                           QString::fromUtf8("°");
      ui_->label_pallet_out->setText(LanguageText("托盘算法输出：", "Pallet locate output: ") + "\n" + status + pose);
    }
  } else if (mode == 3 && visionLocation != nullptr) {
    const AppResultBlockPtr block = camera->get_data(kLocationResult).second;
    if (block == nullptr) return;
    const uint8_t* bytes = block->data();
    // In a location block, the status is at offset 8 and x, y and theta are at 12, 16 and 20. The
    // section parsed below starts at 24.
    const int status = ReadAt<int32_t>(bytes, 8);
    const float x = ReadAt<float>(bytes, 12), y = ReadAt<float>(bytes, 16), theta = ReadAt<float>(bytes, 20);
    const QString text = LocationStatusText(status) + "s:" + QString::number(status) + "  x:" +
                         QString::number(double(x), 'f', 2) + "  y:" + QString::number(double(y), 'f', 2) +
                         "  theta:" + QString::number(double(theta), 'f', 2);
    LocationStatus location = ParseLocationStatus(bytes + kLocationSection, block->size() - kLocationSection);
    // Ranges are dropped while the laser is offline, so the data count shows 0 and the scan is
    // empty.
    if (!location.laser_online) location.ranges.clear();
    const auto online = [](bool on) {
      // A flag's level is -1 when it is online and 1 when it is offline. ShowStatusText uses the
      // same pair for status 0 versus any non-zero status.
      return std::make_pair(on ? LanguageText("在线", "On line") : LanguageText("离线", "Off line"), on ? -1 : 1);
    };
    std::map<QString, int> flags;
    const std::pair<const char*, const char*> names[] = {
        {"里程计: %1", "Odom: %1"}, {"图像: %1", "Image: %1"}, {"激光: %1", "Laser: %1"}};
    const bool states[] = {location.odom_online, location.image_online, location.laser_online};
    for (size_t i = 0; i < 3; ++i) {
      const auto [word, level] = online(states[i]);
      flags[LanguageText(names[i].first, names[i].second).arg(word)] = level;
    }
    flags[LanguageText("数据量: %1", "Value: %1").arg(location.ranges.size())] = -1;
    visionLocation->ShowStatusFlags(flags);
    visionLocation->ShowStatusText(text, status != 0 ? 1 : -1);
    const QString map_name = QString::fromUtf8(location.map_name.data(), int(location.map_name.size()));
    // Only a non-empty map name that differs from currentMapName rereads the vision configuration.
    // An early parse failure leaves the name empty and so never triggers it.
    if (!map_name.isEmpty() && map_name != currentMapName) ReadVisionConfig();
    // The pose is moved only while the status is 0, meaning normal location.
    if (status == 0) visionLocation->UpdatePose(double(x), double(y), double(theta));
    // Header entries 2 to 4 and the three laserExtrinsic values go with the ranges to the scan
    // display.
    visionLocation->SetLaserScan(location.laser_header[2], location.laser_header[3], location.laser_header[4],
                                 laserExtrinsic[0], laserExtrinsic[1], laserExtrinsic[2], location.ranges);
    if (simulationActive) SendSimulatedOdom();
  }

  if (!xyz.empty()) {
    // The colour view colours the cloud only if it is visible, the RGBD choice is non-zero, and
    // its image matches the depth image's size. Otherwise the depth view colours it, after a
    // refresh if that view is hidden.
    const bool same_size = rgb_visible && ui_->comboBox_rgbd->currentIndex() != 0 &&
                           SameSize(CopyShownImage(depthView), CopyShownImage(rgbView));
    cv::Mat colour;
    if (same_size) {
      colour = CopyShownImage(rgbView);
    } else {
      if (!depthView->isVisible()) refresh_depth();
      colour = CopyShownImage(depthView);
    }
    if (!colour.empty()) {
      // A colour image whose size differs from the cloud is replaced by the depth view's image.
      if (!SameSize(colour, xyz)) colour = CopyShownImage(depthView);
      if (cloudViewer != nullptr) {
        if (pallet_view) {
          cloudViewer->UpdateCloud(palletViewCloud);
        } else {
          bool number = false;
          // The ground value from the edit field is passed only in pallet mode and only when it
          // parses as a number; otherwise it is 0.
          const float ground_y = ui_->edt_ob_x2_2->text().toFloat(&number);
          cloudViewer->UpdateCloudFromImage(xyz, colour, ui_->show_tof_color->isChecked(), mode == 2,
                                            mode == 2 && number ? ground_y : 0.0f);
        }
      }
      // The XYZ readout uses the depth view's cursor, whichever view supplied the colour.
      const std::array<float, 3> point = camera->get_point_val(depthView->probe.cursor_x, depthView->probe.cursor_y);
      ui_->label_xyz_cur_val->setText(
          QString::asprintf("x:%7.1f y:%7.1f z:%7.1f", double(point[0]), double(point[1]), double(point[2])));
    }
  }

  // Each rate goes through RoundedRate, so NaN shows as 0 in the lowest colour band.
  ShowRateLabel(ui_->label_rgb_fps, "Rgb: %1", RoundedRate(camera->GetFloatValue(kColourRate, true).cur_value));
  ShowRateLabel(ui_->label_depth_fps, "Depth: %1", RoundedRate(camera->GetFloatValue(kDepthRate, true).cur_value));
  ShowRateLabel(ui_->label_amp_fps, "Amp: %1", RoundedRate(camera->GetFloatValue(kAmplitudeRate, true).cur_value));
  ui_->label_temperature->setText(TemperatureText(camera->GetFloatValue(kTemperature, true).cur_value));
  ui_->label_cam_frame_info->setText(QString("Frame count: %1, Error frame count: %2")
                                         .arg(uint(camera->frame_count))
                                         .arg(uint(camera->error_frame_count)));
}
