// The form shown on an X server (Xvfb): its picture taken from the screen, kept as a PNG in the
// build tree, and checked at places whose colour the style sheets fix.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "form_inspect.h"
#ifdef QZ_SCREEN_SHELL
#include "main_window.h"
#include "window_probe.h"
#endif

namespace {

// The window on screen: the bare form, or with QZ_SCREEN_SHELL the program's main window around it.
#ifdef QZ_SCREEN_SHELL
struct ScreenForm {
  // The window starts with the parameter dock hidden, its groups folded and at the normal level. The
  // cases look at the dock's pages as an administrator sees them: the dock shown, the administrator
  // code entered at the switch, every group opened with each page's show-all button.
  ScreenForm() {
    ui.dockWidget->show();
    {
      ModalDriver driver("tulip8063");
      MainWindowProbe::Switch(window);
    }
    for (int page : {0, 1, 2}) {
      ui.tabWidget_tool->setCurrentIndex(page);
      ui.toolButton_all_show->click();
    }
    ui.tabWidget_tool->setCurrentIndex(0);
  }
  MainWindow window;
  Ui::MainWindow& ui = *window.form();
};
#else
using ScreenForm = formtest::Form;
#endif

class FormScreen : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "run under an X server (with-xvfb.sh)";
    form_ = std::make_unique<ScreenForm>();
    form_->window.move(0, 0);
    form_->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_->window));
    // Pending layout passes first, then a paint of the settled geometry, then the picture.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    form_->window.repaint();
    screen_ = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect frame(form_->window.mapToGlobal(QPoint(0, 0)), form_->window.size());
    QDir().mkpath(QZ_SCREENSHOT_DIR);
    ASSERT_TRUE(screen_.copy(frame).save(QZ_SCREENSHOT_DIR "/main_window.png"));
  }
  static void TearDownTestSuite() { form_.reset(); }

  static QColor at(QWidget* widget, QPoint local) {
    const QPoint p = widget->mapToGlobal(local);
    return screen_.pixelColor(p);
  }

  static std::unique_ptr<ScreenForm> form_;
  static QImage screen_;
};
std::unique_ptr<ScreenForm> FormScreen::form_;
QImage FormScreen::screen_;

TEST_F(FormScreen, PictureIsNotBlank) {
  const QRect frame(form_->window.mapToGlobal(QPoint(0, 0)), form_->window.size());
  QSet<QRgb> colours;
  for (int y = frame.top(); y <= frame.bottom(); y += 3)
    for (int x = frame.left(); x <= frame.right(); x += 3) colours << screen_.pixel(x, y);
  EXPECT_GT(colours.size(), 30);
}

// Chinese texts need a font with their glyphs: a missing glyph draws the same box for every character.
TEST_F(FormScreen, ChineseCharactersHaveGlyphs) {
  QProcess list;
  list.start("fc-list", {":lang=zh", "family"});
  ASSERT_TRUE(list.waitForFinished(30000)) << "fc-list (Debian package fontconfig)";
  EXPECT_FALSE(list.readAllStandardOutput().trimmed().isEmpty()) << "no Chinese font (fonts-wqy-microhei)";
  const QFont font = form_->ui.pushButton_tool_show->font();
  auto draw = [&font](const QString& text) {
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
  };
  const QImage first = draw(QString::fromUtf8("基"));
  const QImage second = draw(QString::fromUtf8("础"));
  QImage blank(48, 48, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_NE(first, blank);
  EXPECT_NE(first, second);
}

// fontconfig maps Arial to Liberation Sans (fonts-liberation2), with the same metrics.
TEST_F(FormScreen, ArialIsDrawnInAMetricCompatibleFont) {
  EXPECT_EQ(QFontInfo(form_->ui.widget_img->font()).family(), QString("Liberation Sans"));
}

struct Spot {
  const char* name;
  std::function<std::pair<QWidget*, QPoint>(Ui::MainWindow&)> place;
  QColor colour;
  // Not reached on the program's window here: the panel waits for an open camera, or the
  // administrator's look recolours the spot.
  const char* notInWindow = nullptr;
};

std::string spotName(const testing::TestParamInfo<Spot>& info) { return info.param.name; }

class FormScreenSpot : public FormScreen, public testing::WithParamInterface<Spot> {};

TEST_P(FormScreenSpot, HasItsColour) {
#ifdef QZ_SCREEN_SHELL
  if (GetParam().notInWindow != nullptr) GTEST_SKIP() << GetParam().notInWindow;
#endif
  const auto [widget, local] = GetParam().place(form_->ui);
  const QColor seen = at(widget, local);
  EXPECT_EQ(seen.name(), GetParam().colour.name()) << widget->objectName().toStdString() << " at " << local.x()
                                                   << "," << local.y();
}

// A point between two widgets of the same parent, in the parent's coordinates, at the parent's mid height.
std::pair<QWidget*, QPoint> between(QWidget* left, QWidget* right) {
  QWidget* parent = left->parentWidget();
  const int x = (left->geometry().right() + right->geometry().left()) / 2;
  return {parent, QPoint(x, parent->height() / 2)};
}

QPoint centre(QWidget* widget) { return widget->rect().center(); }

const Spot kSpots[] = {
    {"ViewAreaBottomMargin",
     [](Ui::MainWindow& ui) {
       return std::pair<QWidget*, QPoint>(ui.widget_img, {ui.widget_img->width() / 2, ui.widget_img->height() - 3});
     },
     QColor(71, 78, 94)},
    {"InfoHandle", [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.toolButton_ctrl_img_info, centre(ui.toolButton_ctrl_img_info)); },
     QColor(255, 255, 0), "image controls: shown with an open camera"},
    {"DataHandle", [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.toolButton_ctrl_img_data, centre(ui.toolButton_ctrl_img_data)); },
     QColor(255, 170, 0), "image controls: shown with an open camera"},
    {"AverageHandle", [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.toolButton_ctrl_cam_avg, centre(ui.toolButton_ctrl_cam_avg)); },
     QColor(60, 208, 208), "image controls: shown with an open camera"},
    {"PresetStripLeftOfFront",
     [](Ui::MainWindow& ui) {
       return std::pair<QWidget*, QPoint>(ui.widget_cloud_ctrl,
                                          {ui.pushButton_cloud_f->x() / 2, ui.widget_cloud_ctrl->height() / 2});
     },
     QColor("#222222")},
    {"PresetStripTopEdge",
     [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.widget_cloud_ctrl, {ui.widget_cloud_ctrl->width() / 2, 0}); },
     QColor("#0c98dc")},
    {"ToolStripSpacer", [](Ui::MainWindow& ui) { return between(ui.toolButton_set_dock_show, ui.toolButton_all_hide); },
     QColor("#23262E")},
    {"TopRowSpacer", [](Ui::MainWindow& ui) { return between(ui.pushButton_language, ui.qz_help); }, QColor("#373c47"),
     "the administrator's gradient on the top row"},
    {"EmptyCameraList", [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.tree_camera, centre(ui.tree_camera)); },
     QColor(27, 29, 33)},
    {"HelpLabelFrame",
     [](Ui::MainWindow& ui) { return std::pair<QWidget*, QPoint>(ui.label_param_info, {ui.label_param_info->width() / 2, 0}); },
     QColor("#0c98dc"), "help panel: shown with an open camera"},
};
INSTANTIATE_TEST_SUITE_P(Sheets, FormScreenSpot, testing::ValuesIn(kSpots), spotName);

// Shows the window at the screen's top left on a tool page.
void showOnPage(ScreenForm& form, int page) {
  form.ui.tabWidget_tool->setCurrentIndex(page);
  form.window.move(0, 0);
  form.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
}

// Runs the pending layout passes, paints the window and takes the screen's picture.
QImage settledScreen(QWidget& window) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  window.repaint();
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Page "其他" as built: every group expanded, the administrator panel framed in red; its picture is
// kept beside the other.
TEST(FormScreenPageOther, ShowsItsGroupsAndAdministratorPanel) {
  ScreenForm form;
  ASSERT_NO_FATAL_FAILURE(showOnPage(form, 2));
  const QImage screen = settledScreen(form.window);
  const QRect frame(form.window.mapToGlobal(QPoint(0, 0)), form.window.size());
  ASSERT_TRUE(screen.copy(frame).save(QZ_SCREENSHOT_DIR "/main_window_other.png"));
  QWidget* panel = form.ui.widget_admin_other;
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(screen.pixelColor(panel->mapToGlobal(QPoint(panel->width() / 2, 0))).name(), QColor("#ff2424").name());
  QWidget* button = form.ui.pushButton_ip_config;
  EXPECT_EQ(screen.pixelColor(button->mapToGlobal(QPoint(button->width() / 2, 0))).name(), QColor("#474e5e").name());
}

// Page "算法" as built: all groups shown; the frames of its sub-panels and of its administrator panel
// and the page background between two groups, each scrolled into view. Its top is kept as a picture.
TEST(FormScreenPageAlgorithm, ShowsItsGroupsFramesAndGaps) {
  ScreenForm form;
  ASSERT_NO_FATAL_FAILURE(showOnPage(form, 1));
  QScrollArea* area = form.ui.scrollArea_3;
  QWidget* contents = form.ui.scrollAreaWidgetContents_4;
  // The contents are as wide as the viewport, and only the vertical scroll bar has a range.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(contents->width(), area->viewport()->width());
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  // Scrolls the contents point into view and reads its colour from the screen.
  auto colourAt = [&](QWidget* widget, QPoint local) {
    const QPoint inContents = widget->mapTo(contents, local);
    area->ensureVisible(inContents.x(), inContents.y(), 20, 60);
    return settledScreen(form.window).pixelColor(widget->mapToGlobal(local)).name();
  };
  const QImage top = settledScreen(form.window);
  ASSERT_TRUE(top.copy(QRect(form.window.mapToGlobal(QPoint(0, 0)), form.window.size()))
                  .save(QZ_SCREENSHOT_DIR "/main_window_algorithm.png"));
  for (QWidget* group : {static_cast<QWidget*>(form.ui.widget_alg_base), static_cast<QWidget*>(form.ui.widget_obstalce),
                         static_cast<QWidget*>(form.ui.widget_pallet), static_cast<QWidget*>(form.ui.widget_vision)})
    EXPECT_TRUE(group->isVisible()) << group->objectName().toStdString();
  const QString blue = QColor("#0c98dc").name();
  for (QWidget* panel : {static_cast<QWidget*>(form.ui.widget_obs_box), static_cast<QWidget*>(form.ui.widget_15),
                         static_cast<QWidget*>(form.ui.widget_11)})
    EXPECT_EQ(colourAt(panel, QPoint(panel->width() / 2, 0)), blue) << panel->objectName().toStdString();
  QWidget* admin = form.ui.widget_admin_pallet;
  EXPECT_EQ(colourAt(admin, QPoint(admin->width() / 2, 0)), QColor("#ff2424").name());
  // The 14 px between the obstacle and the pallet group show the page background.
  const int gapTop = form.ui.widget_obstalce->geometry().bottom() + 1;
  ASSERT_EQ(form.ui.widget_pallet->y() - gapTop, 14);
  EXPECT_EQ(colourAt(contents, QPoint(contents->width() / 2, gapTop + 7)), QColor("#222222").name());
}
// End of the block of page "算法".

// Page "基础" as built: every group expanded and every sub-panel shown. Each check scrolls its widget
// into view and reads the screen; the whole page is kept as a picture beside the others.
class FormScreenPageBasic : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    form_ = std::make_unique<ScreenForm>();
    form_->ui.tabWidget_tool->setCurrentIndex(0);
    form_->window.move(0, 0);
    form_->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_->window));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // This system's fonts draw wider than the page's design width: the dock grows until the page
    // fits, so that the captions' right ends show.
    QWidget* page = form_->ui.scrollAreaWidgetContents_3;
    const int missing = page->minimumSizeHint().width() - form_->ui.scroll_param_widget->viewport()->width();
    if (missing > 0) {
      form_->ui.dockWidget->setMinimumWidth(form_->ui.dockWidget->width() + missing);
      ASSERT_TRUE(QTest::qWaitFor([] { return !form_->ui.scroll_param_widget->horizontalScrollBar()->isVisible(); }));
    }
    ASSERT_TRUE(page->grab().save(QZ_SCREENSHOT_DIR "/page_basic.png"));
  }
  static void TearDownTestSuite() { form_.reset(); }

  // The screen after the widget has been scrolled into view.
  static QImage screenShowing(QWidget* widget) {
    form_->ui.scroll_param_widget->ensureWidgetVisible(widget, 0, 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    form_->window.repaint();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The part of the screen that shows the widget's rectangle.
  static QImage part(QWidget* widget, const QRect& local) {
    const QImage screen = screenShowing(widget);
    return screen.copy(QRect(widget->mapToGlobal(local.topLeft()), local.size()));
  }

  // An image as the page draws it: scaled into the size, over the panel background.
  static QImage drawn(const QString& file, const QSize& size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor("#222222"));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), QPixmap(file));
    return out;
  }

  // Compares two pictures pixel for pixel; on a difference both are kept beside the screenshots.
  static void expectSame(const QImage& seen, const QImage& expected, const QString& name) {
    ASSERT_EQ(seen.size(), expected.size()) << name.toStdString();
    int differing = 0;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x)
        if (seen.pixel(x, y) != expected.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << name.toStdString() << ": " << differing << " of " << seen.width() * seen.height()
                            << " pixels differ";
    if (differing) {
      seen.save(QString(QZ_SCREENSHOT_DIR "/%1_seen.png").arg(name));
      expected.save(QString(QZ_SCREENSHOT_DIR "/%1_expected.png").arg(name));
    }
  }

  static std::unique_ptr<ScreenForm> form_;
};
std::unique_ptr<ScreenForm> FormScreenPageBasic::form_;

TEST_F(FormScreenPageBasic, EveryGroupAndSubPanelIsShown) {
  Ui::MainWindow& ui = form_->ui;
  for (QWidget* w : {ui.group_imgshow_set, ui.widget_admin_show, ui.gb_rgb_ctrl, ui.widget_admin_2d, ui.gb_tof_ctrl,
                     ui.widget_tof_roi, ui.widget_admin_3d, ui.group_filter, ui.widget_filter_simple,
                     ui.widget_filter_normal, ui.widget_hard_interface, ui.widget_tigger, ui.widget_s_tigger,
                     ui.widget_h_tigger, ui.gb_camera_ctrl, ui.widget_admin_func, ui.widget__t})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  // Shown in the form as built; the window keeps the developer panels from an administrator, and
  // the colour region and the expert filter panel wait for an open camera that offers them.
  for (QWidget* w : {ui.widget_dev_2d, ui.widget_dev_3d, ui.widget_dev_collect, ui.widget_dev_func, ui.widget_rgb_roi,
                     ui.widget_filter_more}) {
#ifdef QZ_SCREEN_SHELL
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
#else
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
#endif
  }
}

TEST_F(FormScreenPageBasic, SubPanelFramesInBlueAndRed) {
  QWidget* roi = form_->ui.widget_tof_roi;
  EXPECT_EQ(part(roi, QRect(roi->width() / 2, 0, 1, 1)).pixelColor(0, 0).name(), QColor("#0c98dc").name());
  QWidget* admin = form_->ui.widget_admin_3d;
  EXPECT_EQ(part(admin, QRect(admin->width() / 2, 0, 1, 1)).pixelColor(0, 0).name(), QColor("#ff2424").name());
}

// A check box shows only its switch image, at the image's own size.
TEST_F(FormScreenPageBasic, SwitchesShowTheirImagesPixelForPixel) {
  const std::pair<QCheckBox*, const char*> boxes[] = {{form_->ui.show_camera_stl, "./res/checked.png"},
                                                      {form_->ui.vtk_strong, "./res/unchecked.png"}};
  for (const auto& [box, file] : boxes) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ASSERT_EQ(indicator.size(), QSize(33, 18)) << file;
    expectSame(part(box, indicator), drawn(file, indicator.size()), box->objectName());
  }
}

TEST_F(FormScreenPageBasic, DisabledComboIsGreyOffItsText) {
  QComboBox* combo = form_->ui.comboBox_code_mode;
  ASSERT_FALSE(combo->isEnabled());
  QStyleOptionComboBox option;
  option.initFrom(combo);
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  const int textEnd = field.left() + combo->fontMetrics().horizontalAdvance(combo->currentText()) + 4;
  ASSERT_LT(textEnd, field.right() - 4);
  const QPoint spot((textEnd + field.right()) / 2, field.center().y());
  EXPECT_EQ(part(combo, QRect(spot, QSize(1, 1))).pixelColor(0, 0).name(), QColor("#7d7d7d").name());
}

// The captions draw group_hide.png (the window's: the image of their group's state) stretched over
// them; the right end (arrow included) carries no text.
TEST_F(FormScreenPageBasic, CaptionsShowTheCollapsedGroupImage) {
  Ui::MainWindow& ui = form_->ui;
  for (QLabel* caption : {ui.label_0, ui.label_22, ui.label_, ui.label_1, ui.label_164, ui.label_128, ui.label_23}) {
#ifdef QZ_SCREEN_SHELL
    // The window's captions follow their groups, all opened here.
    const QString shown = "./res/group_show.png", other = "./res/group_hide.png";
#else
    const QString shown = "./res/group_hide.png", other = "./res/group_show.png";
#endif
    const QImage expected = drawn(shown, caption->size());
    const QRect end(caption->width() * 4 / 5, 0, caption->width() - caption->width() * 4 / 5, caption->height());
    expectSame(part(caption, end), expected.copy(end), caption->objectName());
    EXPECT_NE(expected.copy(end), drawn(other, caption->size()).copy(end));
  }
}

}  // namespace
