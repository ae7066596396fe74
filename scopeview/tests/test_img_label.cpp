// The 2-D image view: colouring by element type and range, the range slot, zoom levels, both cursor
// mappings, keys at the border, the painted read-out box and the obstacle boxes.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "img_label.h"

namespace {

using Rgb = std::array<int, 3>;

// Returns the three bytes of one pixel in channel order; coloured outputs are compared as R, G, B,
// which is why an 8-bit BGR input of (1, 2, 3) is expected back as {3, 2, 1}.
Rgb PixelAt(const cv::Mat& rgb, int col, int row = 0) {
  const cv::Vec3b p = rgb.at<cv::Vec3b>(row, col);
  return {p[0], p[1], p[2]};
}

// Reads entry i of the shared colour table, which is laid out as three planes of 256 bytes: red at
// i, green at 256 + i and blue at 512 + i.
Rgb Table(int i) {
  const ImgLabel::ColourTable& t = ImgLabel::Colours();
  return {t[size_t(i)], t[size_t(256 + i)], t[size_t(512 + i)]};
}

// The Mat first wraps the vector's buffer without copying; clone gives it memory of its own before
// the by-value vector is destroyed on return.
template <typename T>
cv::Mat Row(int type, std::vector<T> values) {
  return cv::Mat(1, int(values.size()), type, values.data()).clone();
}

// Red climbs over entries 0..32, green over 32..64, red falls while blue rises over 64..128, green
// falls over 128..192, and blue fades towards black from 192 to 255.
TEST(ImgLabelColours, TableRunsFromBlackThroughRedToBlue) {
  const std::vector<std::pair<int, Rgb>> entries = {
      {0, {0, 0, 0}},     {1, {7, 0, 0}},     {31, {247, 0, 0}},  {32, {255, 0, 0}},  {63, {255, 248, 0}},
      {64, {255, 255, 0}}, {127, {3, 255, 252}}, {128, {0, 255, 255}}, {191, {0, 3, 255}}, {192, {0, 0, 255}},
      {255, {0, 0, 3}}};
  for (const auto& [index, rgb] : entries) EXPECT_EQ(Table(index), rgb) << index;
}

// One colouring input: a single image row, the min and max handed to ColorizeImage, and the
// expected RGB of each column.
struct ColourCase {
  const char* name;
  cv::Mat image;
  int min, max;
  std::vector<Rgb> expected;
};

TEST(ImgLabelColours, PixelsByTypeAndRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // In the first case the span is 355 - 100 = 255, so 101 lands on entry 1 and 355 on entry 255.
  // The value 50, below min, is black, while 9000, above max, takes the top entry, as does -1 read
  // as 65535 against 0..255. At 0..0 a 16-bit pixel becomes grey of value / 4 capped at 255: 400
  // gives 100 and 4000 gives 255.
  const std::vector<ColourCase> cases = {
      {"16-bit in range", Row<uint16_t>(CV_16UC1, {100, 101, 355, 50, 9000}), 100, 355,
       {{0, 0, 0}, {7, 0, 0}, {0, 0, 3}, {0, 0, 0}, {0, 0, 3}}},
      {"16-bit 0..0 is grey of value / 4", Row<uint16_t>(CV_16UC1, {0, 400, 1000, 4000}), 0, 0,
       {{0, 0, 0}, {100, 100, 100}, {250, 250, 250}, {255, 255, 255}}},
      {"16-bit equal ends are black", Row<uint16_t>(CV_16UC1, {499, 500, 501}), 500, 500,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"signed 16-bit read as unsigned", Row<int16_t>(CV_16SC1, {-1, 0}), 0, 255, {{0, 0, 3}, {0, 0, 0}}},
      {"16-bit over the widest range", Row<uint16_t>(CV_16UC1, {0, 65535}), INT_MIN, INT_MAX,
       {Table(127), Table(127)}},
      {"float equal ends are black", Row<float>(CV_32FC1, {6.0f, 7.0f, 8.0f, nan}), 7, 7,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"float 0..0 is black", Row<float>(CV_32FC1, {0.0f, 5.0f}), 0, 0, {{0, 0, 0}, {0, 0, 0}}},
      // Float pixels take the table entry's bytes in reverse order: small values blue, large red.
      {"float in range", Row<float>(CV_32FC1, {0.0f, 100.0f, 50.0f, -inf, inf, nan}), 0, 100,
       {{0, 0, 0}, {3, 0, 0}, {Table(127)[2], Table(127)[1], Table(127)[0]}, {0, 0, 0}, {3, 0, 0}, {0, 0, 0}}},
      {"8-bit colour is BGR", cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3)), 0, 0, {{3, 2, 1}}},
      {"8-bit grey", Row<uint8_t>(CV_8UC1, {9}), 5, 6, {{9, 9, 9}}},
      {"other types stay black", cv::Mat(1, 2, CV_32SC1, cv::Scalar(77)), 0, 100, {{0, 0, 0}, {0, 0, 0}}},
  };
  // One view colours every case; each call fills a fresh 8-bit three-channel output with one pixel
  // per input pixel.
  ImgLabel view;
  for (const ColourCase& c : cases) {
    cv::Mat out;
    view.ColorizeImage(c.image, out, c.min, c.max);
    ASSERT_EQ(out.type(), CV_8UC3) << c.name;
    ASSERT_EQ(out.cols, int(c.expected.size())) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(PixelAt(out, int(i)), c.expected[i]) << c.name << " " << i;
  }
  // An empty input leaves the output empty even when it was allocated beforehand.
  cv::Mat empty_out(2, 2, CV_8UC3);
  view.ColorizeImage(cv::Mat(), empty_out, 0, 0);
  EXPECT_TRUE(empty_out.empty());
}

class ImgLabelView : public testing::Test {
 protected:
  // A 100 x 100 image on a 400 x 400 widget: four widget pixels per image pixel.
  ImgLabelView() {
    view.resize(400, 400);
    // Pixel (r, c) holds 100 + c + r, so values run from 100 at (0, 0) to 298 at (99, 99).
    image = cv::Mat(100, 100, CV_16UC1);
    for (int r = 0; r < image.rows; ++r)
      for (int c = 0; c < image.cols; ++c) image.at<uint16_t>(r, c) = uint16_t(100 + c + r);
  }
  // Sends one wheel event with vertical angle delta at a widget point; 120 is one notch, and a
  // negative delta turns the other way.
  void Wheel(int delta, QPoint at = QPoint(200, 200)) {
    QWheelEvent event(QPointF(at), QPointF(view.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }
  // Press and move report the button as held; a release reports none held.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }

  ImgLabel view;
  cv::Mat image;
};

TEST_F(ImgLabelView, NewViewIsBlackAndTheFirstImageAppearsUnzoomed) {
  // Before any image the view holds a black picture 240 wide and 320 high.
  ASSERT_EQ(view.ViewImage().rows, 320);
  ASSERT_EQ(view.ViewImage().cols, 240);
  EXPECT_EQ(cv::countNonZero(view.ViewImage().reshape(1)), 0);
  // The range is set before the first image so that it colours that image.
  view.SetMinMax(100, 299);
  view.SetImage(image, true);
  EXPECT_EQ(view.ViewImage().size(), image.size());
  EXPECT_EQ(view.Zoom(), 1.0f);
  EXPECT_EQ(view.PanOffset(), QPointF(0, 0));
  EXPECT_EQ(PixelAt(view.ViewImage(), 0), Rgb({0, 0, 0}));
  EXPECT_EQ(PixelAt(view.ViewImage(), 99, 99), Table(253));  // 298: 198 * 255 / 199
  // The caller's buffer is copied: changing it changes nothing shown.
  image.setTo(0);
  EXPECT_EQ(PixelAt(view.CopyColouredImage(), 99, 99), Table(253));
}

TEST_F(ImgLabelView, RangeIsOrderedAndTakesEffectAtTheNextImage) {
  view.SetImage(image, false);
  const cv::Mat before = view.CopyColouredImage();
  // Reversed ends are swapped into order, but the picture keeps the colouring it already had until
  // SetImage runs again.
  view.SetMinMax(500, 100);
  EXPECT_EQ(view.RangeMin(), 100);
  EXPECT_EQ(view.RangeMax(), 500);
  EXPECT_EQ(cv::norm(before, view.CopyColouredImage(), cv::NORM_INF), 0);  // range 0..0: grey until then
  view.SetImage(image, false);
  EXPECT_EQ(PixelAt(view.CopyColouredImage(), 0), Rgb({0, 0, 0}));
  EXPECT_EQ(PixelAt(view.CopyColouredImage(), 99, 99), Table(126));  // 298: 198 * 255 / 400
}

TEST_F(ImgLabelView, WheelRunsThroughElevenZoomLevels) {
  view.SetImage(image, false);
  // Ten notches take zoom from 1 to 3, eleven levels in all; a further notch at the top, a zero
  // delta and extra notches at 1 all leave the zoom unchanged.
  for (int i = 0; i < 10; ++i) Wheel(120);
  EXPECT_NEAR(view.Zoom(), 3.0f, 1e-5f);
  const float top = view.Zoom();
  Wheel(120);
  EXPECT_EQ(view.Zoom(), top);
  Wheel(0);
  EXPECT_EQ(view.Zoom(), top);
  for (int i = 0; i < 10; ++i) Wheel(-120);
  EXPECT_EQ(view.Zoom(), 1.0f);
  Wheel(-120);
  EXPECT_EQ(view.Zoom(), 1.0f);
  // The picture keeps the coloured image's size at every level.
  EXPECT_EQ(view.ViewImage().size(), image.size());
}

TEST_F(ImgLabelView, PanStaysInsideTheZoomedPicture) {
  view.SetImage(image, false);
  // At zoom 1 a drag cannot pan.
  Mouse(QEvent::MouseButtonPress, {300, 300});
  Mouse(QEvent::MouseMove, {10, 10});
  EXPECT_EQ(view.PanOffset(), QPointF(0, 0));
  Mouse(QEvent::MouseButtonRelease, {10, 10});
  // Zoomed in at the corner: the offset is clamped to the room the zoomed picture leaves.
  Wheel(120, {399, 399});
  const cv::Size zoomed(int(std::lround(100 * view.Zoom())), int(std::lround(100 * view.Zoom())));
  EXPECT_EQ(view.PanOffset(), QPointF(zoomed.width - 100, zoomed.height - 100));
  // A drag of 290 widget pixels towards the bottom-right would pull the offset below zero, so it
  // is clamped there.
  Mouse(QEvent::MouseButtonPress, {10, 10});
  Mouse(QEvent::MouseMove, {300, 300});
  EXPECT_EQ(view.PanOffset(), QPointF(0, 0));
}

TEST_F(ImgLabelView, ClickMapsToImagePixelsAndHalvesStayDown) {
  view.SetImage(image, false);
  QSignalSpy sent(&view, &ImgLabel::SendXYonMat);
  // Widget x / 4 with its fraction: .5 stays, .75 goes up.
  const std::vector<std::pair<int, int>> cases = {{2, 0}, {3, 1}, {6, 1}, {7, 2}, {399, 100}};
  // Each x maps as x / 4, with .75 rounding up and .5 kept down: 3 gives 1, 6 gives 1, 7 gives 2,
  // and 399 gives 100, one past the last column; y 40 gives row 10. The emitted value and
  // CursorPixel must agree.
  for (const auto& [widget, pixel] : cases) {
    Mouse(QEvent::MouseButtonPress, {widget, 40});
    Mouse(QEvent::MouseButtonRelease, {widget, 40});
    ASSERT_FALSE(sent.isEmpty());
    const QList<QVariant> args = sent.takeLast();
    EXPECT_EQ(args[0].toFloat(), float(pixel)) << widget;
    EXPECT_EQ(args[1].toFloat(), 10.0f) << widget;
    EXPECT_EQ(view.CursorPixel(), QPoint(pixel, 10)) << widget;
  }
  // Other buttons are ignored.
  Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton);
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ImgLabelView, ReceivedPositionsPlaceTheCursorWithoutEcho) {
  view.SetImage(image, false);
  QSignalSpy sent(&view, &ImgLabel::SendXYonMat);
  // A received position moves the cursor without emitting SendXYonMat: 25.7 truncates to pixel 25,
  // while the cursor point keeps the fraction, scaled by four to 102.8 widget pixels.
  view.RecvXYonMat(25.7f, 50.0f);
  EXPECT_EQ(view.CursorPixel(), QPoint(25, 50));
  EXPECT_FLOAT_EQ(view.CursorPoint().x(), 25.7f * 4);
  EXPECT_FLOAT_EQ(view.CursorPoint().y(), 200.0f);
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ImgLabelView, ArrowKeysStopAtTheWidgetBorder) {
  view.SetImage(image, false);
  // The click leaves the cursor on the bottom-left widget pixel, so Left and Down have no room and
  // emit nothing; Right and Up each move one widget pixel and emit once.
  Mouse(QEvent::MouseButtonPress, {0, 399});
  Mouse(QEvent::MouseButtonRelease, {0, 399});
  QSignalSpy sent(&view, &ImgLabel::SendXYonMat);
  Key(Qt::Key_Left);
  Key(Qt::Key_Down);
  EXPECT_EQ(view.CursorPoint(), QPointF(0, 399));
  EXPECT_TRUE(sent.isEmpty());
  Key(Qt::Key_Right);
  Key(Qt::Key_Up);
  EXPECT_EQ(view.CursorPoint(), QPointF(1, 398));
  EXPECT_EQ(sent.size(), 2);
  Key(Qt::Key_A);  // any other key reports the unchanged point again
  EXPECT_EQ(sent.size(), 3);
}

TEST_F(ImgLabelView, ReadOutBoxStaysInsideAtTheBorder) {
  view.SetImage(image, false);
  // A click this close to the bottom-right corner would push the read-out box partly outside; the
  // two probes hit its left and top white outline after it has been shifted back inside.
  Mouse(QEvent::MouseButtonPress, {395, 398});
  Mouse(QEvent::MouseButtonRelease, {395, 398});
  const QImage shot = view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(400, 400));
  // The box (60 x 20, white outline) moved to x = 400 - 61 and y = 400 - 21.
  EXPECT_EQ(shot.pixelColor(339, 390), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(345, 379), QColor(Qt::white));
  // The picture itself: pixel (0, 0) of the image at range 0..0 is grey 100 / 4.
  EXPECT_EQ(shot.pixelColor(1, 1), QColor(25, 25, 25));
}

TEST_F(ImgLabelView, ClearedViewIsBlackUntilTheNextMovement) {
  view.SetImage(image, false);
  Mouse(QEvent::MouseButtonPress, {50, 50});
  Mouse(QEvent::MouseButtonRelease, {50, 50});
  // ClearImage resets the cursor and shows the default black picture, but the next mouse move
  // recolours the stored image at range 0..0, so pixel (0, 0), value 100, comes back as grey 25.
  view.ClearImage();
  EXPECT_EQ(view.CursorPoint(), QPointF(0, 0));
  EXPECT_EQ(view.ViewImage().size(), cv::Size(240, 320));
  EXPECT_EQ(cv::countNonZero(view.ViewImage().reshape(1)), 0);
  Mouse(QEvent::MouseMove, {60, 60});
  EXPECT_EQ(view.ViewImage().size(), image.size());
  EXPECT_EQ(PixelAt(view.ViewImage(), 0), Rgb({25, 25, 25}));
}

TEST_F(ImgLabelView, RenderedPictureIsShownOnlyOverAnImage) {
  const cv::Mat picture(10, 20, CV_8UC3, cv::Scalar(9, 8, 7));
  // Before any SetImage a rendered picture is ignored; afterwards it replaces the shown picture,
  // and its bytes are shown as given, with no BGR swap.
  view.ShowImage(picture);
  EXPECT_EQ(view.ViewImage().size(), cv::Size(240, 320));
  view.SetImage(image, false);
  view.ShowImage(picture);
  EXPECT_EQ(view.ViewImage().size(), picture.size());
  EXPECT_EQ(PixelAt(view.ViewImage(), 0), Rgb({9, 8, 7}));
  // A picture of another type is kept but never read as RGB bytes.
  view.ShowImage(cv::Mat(3, 3, CV_32FC1, cv::Scalar(1)));
  EXPECT_FALSE(view.grab().toImage().isNull());
}

}  // namespace
