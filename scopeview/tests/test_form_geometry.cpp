// Sizes and places that must hold on the shown window whatever its width and contents.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "form_inspect.h"

namespace {

using formtest::rectIn;

class ShownForm : public testing::Test {
 protected:
  void SetUp() override {
    form_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_.window));
  }

  // Resizes the window (the form's own minimum stops a smaller width) and lets the layouts settle.
  void resizeTo(int width) {
    form_.window.resize(width, form_.window.height());
    const int expected = std::max(width, form_.window.minimumWidth());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_.window.width() == expected; }, 5000)) << width;
    settle();
  }

  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  formtest::Form form_;
  Ui::MainWindow& ui_ = form_.ui;
};

TEST_F(ShownForm, HelpLabelKeepsItsSizeAndWrapsLongTexts) {
  QString text;
  for (int i = 0; i < 250; ++i) text += QString::fromUtf8("说明 text ");
  ASSERT_EQ(text.size(), 2000);
  ui_.label_param_info->setText(text);
  settle();
  EXPECT_EQ(ui_.label_param_info->size(), QSize(250, 88));
  EXPECT_TRUE(ui_.label_param_info->wordWrap());
  EXPECT_GT(ui_.label_param_info->heightForWidth(250), 88);
}

TEST_F(ShownForm, MessagePanelKeepsItsSizeForOneLineOrMany) {
  ui_.info_listWidget->setText("one line");
  settle();
  EXPECT_EQ(ui_.scrollArea_2->size(), QSize(250, 220));
  QStringList lines;
  for (int i = 0; i < 500; ++i) lines << QString("message line %1").arg(i);
  ui_.info_listWidget->setText(lines.join("<br>"));
  settle();
  EXPECT_EQ(ui_.scrollArea_2->size(), QSize(250, 220));
  EXPECT_GT(ui_.info_listWidget->height(), 220);
  EXPECT_EQ(ui_.widget_9->height(), 250);
}

TEST_F(ShownForm, FoldedPanelLeavesItsHandle) {
  const QRect before = rectIn(ui_.toolButton_ctrl_img_info, ui_.widget_img);
  ui_.widget_dynamic_info->hide();
  settle();
  EXPECT_TRUE(ui_.toolButton_ctrl_img_info->isVisible());
  EXPECT_EQ(rectIn(ui_.toolButton_ctrl_img_info, ui_.widget_img).x(), before.x());
  EXPECT_EQ(ui_.toolButton_ctrl_img_info->width(), 12);
  // The next strip moves up to the handle.
  EXPECT_EQ(rectIn(ui_.widget_ctrl_img_data, ui_.widget_nop2).x(),
            rectIn(ui_.toolButton_ctrl_img_info, ui_.widget_nop2).right() + 1 + 3);
}

class ShownFormAtWidth : public ShownForm, public testing::WithParamInterface<int> {};

TEST_P(ShownFormAtWidth, StripsStayLeftPresetsCentredWindowButtonsRight) {
  resizeTo(GetParam());
  // Fold-out strips: 6 px from the left, one after another, the rest of the row left to the spacer.
  EXPECT_EQ(rectIn(ui_.widget_nop2, ui_.widget_img).x(), 0);
  EXPECT_EQ(rectIn(ui_.toolButton_ctrl_img_info, ui_.widget_img).x(), 6);
  const QRect info = rectIn(ui_.widget_ctrl_img_info, ui_.widget_nop2);
  const QRect data = rectIn(ui_.widget_ctrl_img_data, ui_.widget_nop2);
  const QRect avg = rectIn(ui_.widget_ctrl_cam_avg, ui_.widget_nop2);
  EXPECT_EQ(data.x(), info.right() + 1 + 3);
  EXPECT_EQ(avg.x(), data.right() + 1 + 3);
  if (GetParam() > 1000) {
    const QRect spacer = ui_.horizontalSpacer_nop2->geometry();
    EXPECT_GT(spacer.width(), 100);
    EXPECT_GT(spacer.x(), avg.right());
  }
  // Preset buttons: as far from the strip's left edge as from its right edge.
  const QRect first = rectIn(ui_.pushButton_cloud_f, ui_.widget_cloud_ctrl);
  const QRect last = rectIn(ui_.pushButton_cloud_u, ui_.widget_cloud_ctrl);
  const int leftGap = first.x();
  const int rightGap = ui_.widget_cloud_ctrl->width() - (last.right() + 1);
  EXPECT_LE(std::abs(leftGap - rightGap), 1) << leftGap << " " << rightGap;
  EXPECT_GE(leftGap, 9);
  // Top row: the page buttons at the left, the window buttons at the right end.
  EXPECT_EQ(rectIn(ui_.lab_nul_img, ui_.widget_5).x(), 10);
  EXPECT_EQ(rectIn(ui_.qz_close, ui_.widget_5).right() + 1, ui_.widget_5->width() - 20);
  EXPECT_LT(rectIn(ui_.pushButton_language, ui_.widget_5).right(), rectIn(ui_.qz_help, ui_.widget_5).x());
  // Second row: the access button at the right end.
  EXPECT_EQ(rectIn(ui_.pushButton_switch_admin, ui_.widget_2).right() + 1, ui_.widget_2->width() - 18);
}

INSTANTIATE_TEST_SUITE_P(Widths, ShownFormAtWidth, testing::Values(0, 1900),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Minimum") : "Px" + std::to_string(info.param);
                         });


// Page "算法" (shown by the form): it scrolls vertically, its groups take the contents' width and
// stand 14 px apart. (Its width against the viewport's is checked on the X server, whose desktop font
// the program uses; the offscreen platform's default font is larger.)
TEST_F(ShownForm, AlgorithmPageScrollsWithGroupsApart) {
  ASSERT_EQ(ui_.tabWidget_tool->currentWidget(), ui_.tab);
  settle();
  EXPECT_GT(ui_.scrollArea_3->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(ui_.scrollAreaWidgetContents_4->height(), ui_.scrollArea_3->viewport()->height());
  const QWidget* groups[] = {ui_.widget_alg_base, ui_.widget_obstalce, ui_.widget_pallet, ui_.widget_vision};
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(groups[i]->y(), groups[i - 1]->geometry().bottom() + 1 + 14) << groups[i]->objectName().toStdString();
  for (const QWidget* group : groups) EXPECT_EQ(group->width(), ui_.scrollAreaWidgetContents_4->width());
}
// End of the block of page "算法".
// Page "基础": the content follows the viewport's width, with a horizontal bar only while it is wider
// than its minimum, and the vertical bar stays when the page fits.
TEST_F(ShownForm, BasicPageFillsItsViewportAndKeepsItsVerticalBar) {
  ui_.tabWidget_tool->setCurrentIndex(0);
  settle();
  QScrollArea* area = ui_.scroll_param_widget;
  QWidget* content = ui_.scrollAreaWidgetContents_3;
  const int minimum = content->minimumSizeHint().width();
  EXPECT_EQ(area->horizontalScrollBar()->isVisible(), minimum > area->viewport()->width())
      << minimum << " " << area->viewport()->width();
  // A dock wide enough for the page (this system's fonts may draw wider than the design's 273 px).
  ui_.dockWidget->setMinimumWidth(ui_.dockWidget->width() + std::max(0, minimum - area->viewport()->width()) + 40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return area->viewport()->width() >= minimum + 40; }, 5000));
  settle();
  ASSERT_GE(area->viewport()->width(), minimum);
  EXPECT_EQ(content->width(), area->viewport()->width());
  EXPECT_GT(content->height(), area->viewport()->height());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  // Panels folded: the seven captions fit, 14 px apart, and the bar is still shown.
  for (QWidget* panel : {ui_.group_imgshow_set, ui_.gb_rgb_ctrl, ui_.gb_tof_ctrl, ui_.group_filter,
                         ui_.widget_hard_interface, ui_.widget_tigger, ui_.gb_camera_ctrl})
    panel->hide();
  settle();
  EXPECT_EQ(ui_.scrollAreaWidgetContents_3->height(), area->viewport()->height());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(ui_.scrollAreaWidgetContents_3->width(), area->viewport()->width());
  const QList<QLabel*> captions = {ui_.label_0, ui_.label_22, ui_.label_, ui_.label_1,
                                   ui_.label_164, ui_.label_128, ui_.label_23};
  EXPECT_EQ(captions.first()->y(), 0);
  for (int i = 1; i < captions.size(); ++i) EXPECT_EQ(captions[i]->y(), captions[i - 1]->geometry().bottom() + 1 + 14);
  for (QLabel* caption : captions) {
    EXPECT_EQ(caption->width(), area->viewport()->width()) << caption->objectName().toStdString();
    EXPECT_GE(caption->height(), 30) << caption->objectName().toStdString();
  }
}

}  // namespace
