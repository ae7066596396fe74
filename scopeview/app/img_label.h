// The 2-D image view: colours a depth, amplitude or colour image, zooms and pans it, and marks the
// pixel under the cursor with a dot and its coordinates. Everything runs on the GUI thread; the image
// lock only keeps an update from running while a copy of the coloured image is taken.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointF>

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class AppResultBlock;

// The live display's read-out of one view: the image pixel of the cursor and the value there.
struct CursorProbe {
  int cursor_x = 0;
  int cursor_y = 0;
  uint16_t cursor_value = 0;
};

class ImgLabel : public QMainWindow {
  Q_OBJECT

 public:
  using ColourTable = std::array<uint8_t, 768>;  // three 256-entry channels: first, second, third byte

  explicit ImgLabel(QWidget* parent = nullptr);
  ~ImgLabel() override;

  // Takes a deep copy of the image and rebuilds the picture; drops the image when an update runs.
  void SetImage(const cv::Mat& image, bool repaint);
  void ColorizeImage(const cv::Mat& source, cv::Mat& destination, int min, int max);
  // Shows a rendered picture (8-bit RGB) as it is while the view holds an image; black otherwise.
  void ShowImage(const cv::Mat& image);
  // Draw the image boxes of an obstacle result onto the picture: mode 1 and mode 4 blocks.
  void DrawAvoidanceBoxes(const AppResultBlock& block);
  void DrawAvoidanceResult(const AppResultBlock& block);
  void ClearImage();
  void UpdateCursorXY();
  // A copy of the coloured image, taken under the image lock (waits for a running update).
  cv::Mat CopyColouredImage();
  // A copy of the image last handed to SetImage, taken under the image lock.
  cv::Mat CopySourceImage();

  static const ColourTable& Colours();

  CursorProbe probe;

  // Read-outs for the window and its tests.
  int RangeMin() const { return min_; }
  int RangeMax() const { return max_; }
  float Zoom() const { return zoom_; }
  QPointF PanOffset() const { return {pan_x_, pan_y_}; }
  QPointF CursorPoint() const { return cursor_point_; }
  QPoint CursorPixel() const { return {cursor_pixel_x_, cursor_pixel_y_}; }
  const cv::Mat& ViewImage() const { return view_; }

 signals:
  void SendXYonMat(float x, float y);

 public slots:
  void SetMinMax(int min, int max);
  void RecvXYonMat(float x, float y);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Draws the boxes of a block of the given mode: entry size and the float offsets of one box.
  void DrawBoxes(const AppResultBlock& block, int mode, size_t entry_size, size_t left_at, size_t right_at,
                 size_t top_at, size_t bottom_at);
  void ClampPan();
  bool InsideWidget(QPointF point) const;

  int min_ = 0;
  int max_ = 0;
  QPoint last_drag_;
  float pan_x_ = 0;
  float pan_y_ = 0;
  cv::Mat source_;
  cv::Mat coloured_;
  cv::Mat view_;
  cv::Mat zoomed_;
  QPointF cursor_point_;
  int cursor_pixel_x_ = 0;
  int cursor_pixel_y_ = 0;
  std::mutex image_lock_;  // guards source_, coloured_, zoomed_ and view_ during an update
  std::shared_ptr<const ColourTable> colours_;
  float zoom_ = 1.0f;
  bool dragging_ = false;
};
