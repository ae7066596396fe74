/*
 * Shows one camera image in a zoomable, pannable view with a pixel cursor. SetImage copies the
 * frame under image_lock_ into source_, and ColorizeImage turns it into 8-bit RGB; float and
 * 16-bit values go through a shared table of three 256-step channels across min_..max_. The
 * coloured picture is then resized by zoom_ and cut at the pan offsets into view_, which
 * paintEvent stretches over the widget. Mouse, wheel and key events change the pan, zoom and
 * cursor and run SetImage again on the kept source_. The cursor's pixel goes out through
 * SendXYonMat, and RecvXYonMat places a cursor that another view sends.
 */
#include "img_label.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera_wrapper.h"

namespace {

// The blank is 320 rows by 240 columns of black RGB, used whenever there is no frame.
constexpr int kBlankRows = 320;
constexpr int kBlankCols = 240;
// The wheel zooms in steps of 0.2 between 1 and 3.
constexpr float kZoomStep = 0.2f;
constexpr float kZoomMax = 3.0f;
constexpr float kZoomMin = 1.0f;
// Obstacle boxes are given in a frame of this size.
constexpr float kBoxFrameWidth = 640.0f;
constexpr float kBoxFrameHeight = 360.0f;

cv::Mat Blank() { return cv::Mat::zeros(kBlankRows, kBlankCols, CV_8UC3); }

// Each channel is 256 bytes long, at offsets 0, 256 and 512. Index 0 stays black in all three, and
// i = 100 gives 111, 255 and 144.
std::shared_ptr<const ImgLabel::ColourTable> MakeColours() {
  auto table = std::make_shared<ImgLabel::ColourTable>();
  uint8_t* first = table->data();
  uint8_t* second = first + 256;
  uint8_t* third = first + 512;
  for (int i = 0; i < 256; ++i) {
    int a = 0, b = 0, c = 0;
    if (i == 0) {
    } else if (i < 32) {
      a = 8 * i - 1;
    } else if (i < 64) {
      a = 255;
      b = 8 * (i - 32);
    } else if (i < 128) {
      a = 255 - 4 * (i - 64);
      b = 255;
      c = 4 * (i - 64);
    } else if (i < 192) {
      b = 255 - 4 * (i - 128);
      c = 255;
    } else {
      c = 255 - 4 * (i - 192);
    }
    first[i] = uint8_t(a);
    second[i] = uint8_t(b);
    third[i] = uint8_t(c);
  }
  return table;
}

// The range's width as a float, or 0 when the range is empty or too narrow to divide by: every
// pixel is then black.
float RangeWidth(int min, int max) {
  const float width = float(max) - float(min);
  return width > 0.0f && std::isfinite(width) ? width : 0.0f;
}

// memcpy reads the float from bytes that need not be aligned for a float.
float ReadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Built once, shared by every view.
const std::shared_ptr<const ImgLabel::ColourTable>& SharedColours() {
  // The function-local static is built on the first call and kept for the rest of the program.
  static const std::shared_ptr<const ImgLabel::ColourTable> table = MakeColours();
  return table;
}

}  // namespace

const ImgLabel::ColourTable& ImgLabel::Colours() { return *SharedColours(); }

ImgLabel::ImgLabel(QWidget* parent) : QMainWindow(parent) {
  // QMainWindow makes itself a window; a view is a widget inside its parent.
  if (parent != nullptr) setWindowFlags(Qt::Widget);
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Holding the shared_ptr keeps the table alive as long as this view.
  colours_ = SharedColours();
  view_ = Blank();
}

ImgLabel::~ImgLabel() = default;

void ImgLabel::ColorizeImage(const cv::Mat& source, cv::Mat& destination, int min, int max) {
  // An empty source passes through unchanged, so the caller gets an empty destination.
  if (source.data == nullptr || source.total() == 0) {
    destination = source;
    return;
  }
  const ColourTable& table = *colours_;
  switch (source.type()) {
    // Colour frames are taken as BGR and swapped to the RGB byte order that paintEvent reads.
    case CV_8UC3: cv::cvtColor(source, destination, cv::COLOR_BGR2RGB); return;
    case CV_8UC1: cv::cvtColor(source, destination, cv::COLOR_GRAY2RGB); return;
    case CV_32FC1: {
      cv::Mat out = cv::Mat::zeros(source.size(), CV_8UC3);
      const float width = RangeWidth(min, max);
      if (width > 0.0f) {
        const float low = float(min), high = float(max);
        for (int r = 0; r < source.rows; ++r) {
          const float* in = source.ptr<float>(r);
          uint8_t* pixel = out.ptr<uint8_t>(r);
          for (int c = 0; c < source.cols; ++c, pixel += 3) {
            float v = in[c];
            if (!(v >= low)) v = low;  // below the range, or not a number
            v = std::min(high, v);
            // With min 0, max 1000 and v 250, t is 0.25 and a is 63.
            const float t = std::clamp((v - low) / width, 0.0f, 1.0f);
            const int a = std::clamp(int(t * 255.0f), 0, 255);
            pixel[0] = table[512 + a];
            pixel[1] = table[256 + a];
            pixel[2] = table[a];
          }
        }
      }
      destination = out;
      return;
    }
    case CV_16UC1:
    case CV_16SC1: {
      // Signed pixels are read as unsigned 16-bit values.
      const cv::Mat values(source.size(), CV_16UC1, source.data, source.step);
      // When min and max are both 0 there is no range: values are divided by 4 into grey, so 1020
      // and above saturate at 255.
      if (min == 0 && max == 0) {
        cv::Mat grey;
        values.convertTo(grey, CV_8U, 0.25);
        cv::cvtColor(grey, destination, cv::COLOR_GRAY2RGB);
        return;
      }
      cv::Mat out = cv::Mat::zeros(source.size(), CV_8UC3);
      const float width = RangeWidth(min, max);
      if (width > 0.0f) {
        const float scale = 255.0f / width;
        const int64_t low = min, high = max;
        for (int r = 0; r < values.rows; ++r) {
          const uint16_t* in = values.ptr<uint16_t>(r);
          uint8_t* pixel = out.ptr<uint8_t>(r);
          for (int c = 0; c < values.cols; ++c, pixel += 3) {
            // The 64-bit values hold any 16-bit pixel and any int bound, so v - low cannot
            // overflow. With min 500, max 1500 and v 1000, the scale is 0.255 and the index is
            // int(127.5) = 127.
            const int64_t v = std::clamp<int64_t>(in[c], low, high);
            const int index = std::clamp(int(float(v - low) * scale), 0, 255) & 0xFF;
            pixel[0] = table[index];
            pixel[1] = table[256 + index];
            pixel[2] = table[512 + index];
          }
        }
      }
      destination = out;
      return;
    }
    default:
      // No other element type comes from a camera: the picture stays black.
      destination = cv::Mat::zeros(source.size(), CV_8UC3);
      return;
  }
}

void ImgLabel::SetImage(const cv::Mat& image, bool repaint) {
  // While another thread holds image_lock_ for a copy, the frame is dropped instead of blocking
  // the caller.
  std::unique_lock<std::mutex> lock(image_lock_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  source_ = image.clone();
  if (source_.rows >= 1) ColorizeImage(source_, coloured_, min_, max_);
  if (source_.rows >= 1 && !coloured_.empty()) {
    cv::resize(coloured_, zoomed_, cv::Size(), zoom_, zoom_, cv::INTER_CUBIC);
    ClampPan();
    // The cut is as large as the coloured picture and starts at the clamped pan. At zoom 2, a
    // 640x480 frame zooms to 1280x960, and view_ becomes a 640x480 window of it.
    const cv::Rect cut(int(pan_x_), int(pan_y_), std::min(coloured_.cols, zoomed_.cols),
                       std::min(coloured_.rows, zoomed_.rows));
    view_ = zoomed_(cut).clone();
  } else {
    // Without a frame, view_ shares the blank with coloured_; DrawBoxes clones it before drawing.
    coloured_ = Blank();
    view_ = coloured_;
  }
  if (repaint) update();
}

// Pan offsets as whole pixels within the zoomed picture.
void ImgLabel::ClampPan() {
  // The room is how far a window of the coloured size can slide inside the zoomed picture. At zoom
  // 1 it is 0, so the pan is forced to 0.
  const int room_x = std::max(0, zoomed_.cols - coloured_.cols);
  const int room_y = std::max(0, zoomed_.rows - coloured_.rows);
  pan_x_ = float(std::clamp(int(pan_x_), 0, room_x));
  pan_y_ = float(std::clamp(int(pan_y_), 0, room_y));
}

void ImgLabel::ShowImage(const cv::Mat& image) {
  // Only view_ is replaced; the next SetImage rebuilds it from source_.
  view_ = source_.rows >= 1 ? image.clone() : Blank();
  update();
}

void ImgLabel::ClearImage() {
  // The point (0,0) is the no-cursor mark that paintEvent tests for.
  cursor_point_ = QPointF(0, 0);
  pan_x_ = 0;
  pan_y_ = 0;
  view_ = Blank();
}

cv::Mat ImgLabel::CopyColouredImage() {
  // Both copies block on image_lock_, unlike SetImage, so a copy never sees a frame that SetImage
  // is halfway through writing.
  std::lock_guard<std::mutex> lock(image_lock_);
  return coloured_.clone();
}

cv::Mat ImgLabel::CopySourceImage() {
  std::lock_guard<std::mutex> lock(image_lock_);
  return source_.clone();
}

void ImgLabel::SetMinMax(int min, int max) {
  // SetMinMax(1000, 0) sets the range 0..1000. Recolouring with the new range happens at the next
  // SetImage; update only repaints the current view_.
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  update();
}

// Mode 1 entries are 120 bytes, with left, right, top and bottom floats at 96, 100, 108 and 112;
// mode 4 entries are 1688 bytes, with them at 104, 112, 108 and 116.
void ImgLabel::DrawAvoidanceBoxes(const AppResultBlock& block) { DrawBoxes(block, 1, 120, 96, 100, 108, 112); }

void ImgLabel::DrawAvoidanceResult(const AppResultBlock& block) { DrawBoxes(block, 4, 1688, 104, 112, 108, 116); }

// The boxes come from the block's own copy of the frame's box array, whose count the block bounds.
void ImgLabel::DrawBoxes(const AppResultBlock& block, int mode, size_t entry_size, size_t left_at,
                         size_t right_at, size_t top_at, size_t bottom_at) {
  if (block.mode() != mode || block.size() != AppResultBlock::SizeOf(mode)) return;
  uint32_t count = 0;
  const uint8_t* boxes = nullptr;
  // The count at byte 32 and the array pointer at byte 40 are read straight from the block's
  // bytes; the pointer names the block's own copy of the boxes.
  std::memcpy(&count, block.data() + 32, sizeof count);
  std::memcpy(&boxes, block.data() + 40, sizeof boxes);
  if (boxes == nullptr || count > AppResultBlock::kMaxBoxes) return;
  if (view_.data == coloured_.data) view_ = view_.clone();  // never draw into the coloured image
  const float cols = float(source_.cols) * zoom_;
  const float rows = float(source_.rows) * zoom_;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* box = boxes + size_t(i) * entry_size;
    // Box floats are in a 640x360 frame and are scaled to the zoomed size. On a 640-column source
    // at zoom 1.5, x 320 lands at column 480.
    const auto x = [&](size_t at) { return int(ReadFloat(box + at) / kBoxFrameWidth * cols); };
    const auto y = [&](size_t at) { return int(ReadFloat(box + at) / kBoxFrameHeight * rows); };
    const int x0 = x(left_at), x1 = x(right_at), y0 = y(top_at), y1 = y(bottom_at);
    cv::rectangle(view_, cv::Rect(x0, y0, x1 - x0, y1 - y0), cv::Scalar(0, 255, 0), 2, cv::LINE_8);
  }
  update();
}

bool ImgLabel::InsideWidget(QPointF point) const {
  return point.x() >= 0 && point.x() < width() && point.y() >= 0 && point.y() < height();
}

void ImgLabel::UpdateCursorXY() {
  if (InsideWidget(cursor_point_)) {
    const double w = width(), h = height();
    // A widget position maps back through the stretch, the pan and the zoom. On a 640-wide view in
    // a 1280-wide widget at zoom 2 with pan 100, x 400 gives (100 + 200) / 2 = 150.
    const float fx = float((pan_x_ + view_.cols * cursor_point_.x() / w) / zoom_);
    const float fy = float((pan_y_ + view_.rows * cursor_point_.y() / h) / zoom_);
    // Whole pixels: a fraction above one half goes up, exactly one half stays.
    const auto whole = [](float f) {
      const int i = int(f);
      return f - float(i) > 0.5f ? i + 1 : i;
    };
    const int ix = whole(fx), iy = whole(fy);
    emit SendXYonMat(float(ix), float(iy));
    cursor_pixel_x_ = ix;
    cursor_pixel_y_ = iy;
  }
  update();
}

void ImgLabel::RecvXYonMat(float x, float y) {
  cursor_pixel_x_ = int(x);
  cursor_pixel_y_ = int(y);
  if (view_.cols > 0 && view_.rows > 0) {
    // This is the inverse of UpdateCursorXY: with the same numbers, x 150 gives (300 - 100) / 640
    // * 1280 = 400.
    const float px = ((zoom_ * x - pan_x_) / float(view_.cols)) * float(width());
    const float py = ((zoom_ * y - pan_y_) / float(view_.rows)) * float(height());
    cursor_point_ = QPointF(px, py);
  }
  update();
}

void ImgLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_point_ = event->pos();
  UpdateCursorXY();
  dragging_ = true;
  // Dragging starts from the press point.
  last_drag_ = event->pos();
}

void ImgLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void ImgLabel::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    const QPoint now = event->pos();
    // Moving the mouse right lowers pan_x_, so the picture follows the mouse. At zoom 2, a
    // 10-pixel drag moves the pan by 20.
    pan_x_ += float(last_drag_.x() - now.x()) * zoom_;
    pan_y_ += float(last_drag_.y() - now.y()) * zoom_;
    const float room_x = float(std::max(0, zoomed_.cols - coloured_.cols));
    const float room_y = float(std::max(0, zoomed_.rows - coloured_.rows));
    pan_x_ = std::clamp(pan_x_, 0.0f, room_x);
    pan_y_ = std::clamp(pan_y_, 0.0f, room_y);
    last_drag_ = now;
  }
  // With mouse tracking on, every move re-renders from source_, whether or not a drag is in
  // progress.
  SetImage(source_, true);
}

void ImgLabel::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  // A horizontal wheel counts only when there is no vertical delta.
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta > 0 && zoom_ < kZoomMax) {
    zoom_ += kZoomStep;
  } else if (delta < 0 && zoom_ > kZoomMin) {
    zoom_ -= kZoomStep;
  } else {
    // At a zoom limit, or with no delta, nothing changes and nothing is re-rendered.
    return;
  }
  const QPoint at = event->position().toPoint();
  // The pan shifts by the pointer's offset from the widget centre, so zooming leans toward the
  // pointer; SetImage then clamps it into range.
  pan_x_ += float(at.x() - width() / 2);
  pan_y_ += float(at.y() - height() / 2);
  cursor_point_ = QPointF(int(event->position().x()), int(event->position().y()));
  SetImage(source_, true);
  UpdateCursorXY();
}

void ImgLabel::keyPressEvent(QKeyEvent* event) {
  QPointF point = cursor_point_;
  switch (event->key()) {
    case Qt::Key_Left: point.rx() -= 1; break;
    case Qt::Key_Up: point.ry() -= 1; break;
    case Qt::Key_Right: point.rx() += 1; break;
    case Qt::Key_Down: point.ry() += 1; break;
    default: break;
  }
  // An arrow step that would leave the widget keeps the cursor where it was.
  if (!InsideWidget(point)) return;
  cursor_point_ = point;
  UpdateCursorXY();
}

void ImgLabel::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  // WA_OpaquePaintEvent leaves every pixel to this method, so the canvas is filled black before
  // the picture is drawn.
  QImage canvas(w, h, QImage::Format_RGB888);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  // Only an 8-bit three-channel picture is read as RGB bytes.
  if (view_.type() == CV_8UC3 && view_.isContinuous() && !view_.empty()) {
    const QImage picture(view_.data, view_.cols, view_.rows, int(view_.step), QImage::Format_RGB888);
    painter.drawImage(0, 0, picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }
  if (cursor_point_ != QPointF(0, 0)) {
    painter.setPen(Qt::white);
    painter.setBrush(Qt::black);
    painter.drawEllipse(cursor_point_, 3, 3);
    QRectF box(cursor_point_, QSizeF(60, 20));
    // Near the right or bottom edge, the label box is pulled back inside the widget. With width
    // 400 and cursor x 360, its left edge moves to 339.
    if (w - cursor_point_.x() < 60) box.moveLeft(w - 61);
    if (h - cursor_point_.y() < 20) box.moveTop(h - 21);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignCenter, QString("(%1,%2)").arg(cursor_pixel_x_).arg(cursor_pixel_y_));
  }
  painter.end();
  QPainter(this).drawImage(0, 0, canvas);
}
