// The window's event filter: the wheel guard of combo and spin boxes, wheel steps in the pose and
// obstacle boxes with the scroll lock, group captions and the parameter help; the debug traces.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <vector>

#include "debug_print.h"
#include "main_window.h"
#include "param_help_texts.h"
#include "shell_support.h"
#include "ui_mainwindow.h"
#include "window_probe.h"

namespace {

// Records the group toggles the filter asks for.
class HelpWindow : public MainWindow {
 public:
  std::vector<int> groups;
  void GroupChecked(int num) override { groups.push_back(num); }
};

class EventFilter : public testing::Test {
 protected:
  void SetUp() override {
    // The window's construction installs the filter; the parameter dock starts hidden.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  Ui::MainWindow* form() const { return window.form(); }
  void Wheel(QWidget* widget, int delta) {
    QWheelEvent event(QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }
  void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(widget, button); }
  QScrollBar* PanelBar() const { return form()->scrollArea_3->verticalScrollBar(); }

  LanguageGuard english{0};
  HelpWindow window;
};

TEST_F(EventFilter, WheelStepsTheFocusedBoxesAndLocksThePanel) {
  struct Case {
    const char* box;
    const char* text;
    int delta;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"le_camera_yaw", "12.7", 120, "13"},   {"le_camera_yaw", "12.7", -120, "11"},
      {"le_camera_x", "-3.5", 120, "6"},      {"le_camera_x", "-3.5", -120, "-13"},
      {"le_camera_yaw", "1e12", 120, "2147483647"},
      {"edt_ob1_zmax", "abc", 15, "10"},      {"edt_ob_x2_2", "5", -1, "-5"},
      {"edt_ob_x0", "0", 120, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.text);
    auto* box = window.findChild<QLineEdit*>(c.box);
    box->setText(c.text);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    PanelBar()->setEnabled(true);
    Wheel(box, c.delta);
    EXPECT_EQ(box->text().toStdString(), c.after);
    EXPECT_FALSE(PanelBar()->isEnabled());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    EXPECT_TRUE(PanelBar()->isEnabled());
  }
  // Without focus the box keeps its text.
  auto* yaw = window.findChild<QLineEdit*>("le_camera_yaw");
  yaw->setText("4");
  form()->le_camera_x->setFocus();
  Wheel(yaw, 120);
  EXPECT_EQ(yaw->text().toStdString(), "4");
  EXPECT_TRUE(PanelBar()->isEnabled());
}

TEST_F(EventFilter, WheelNeverChangesAComboAndOnlyAFocusedSpinBox) {
  QComboBox* combo = form()->comboBox_save_mode;
  ASSERT_GE(combo->count(), 2);
  for (bool focused : {false, true}) {
    if (focused) combo->setFocus();
    combo->setCurrentIndex(1);
    Wheel(combo, 120);
    Wheel(combo, -120);
    Wheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 1) << focused;
  }
  auto* spin = window.findChild<QSpinBox*>("spinBox_2d_fps");
  ASSERT_NE(spin, nullptr);
  spin->setRange(1, 60);
  spin->setValue(10);
  form()->le_camera_x->setFocus();
  Wheel(spin, 120);
  EXPECT_EQ(spin->value(), 10);
  spin->setFocus();
  ASSERT_TRUE(spin->hasFocus());
  Wheel(spin, 120);
  EXPECT_EQ(spin->value(), 11);
}

TEST_F(EventFilter, CaptionsToggleGroupsAndLabelsShowTheirHelp) {
  const QString prompt = "prompt";
  form()->label_param_info->setText(prompt);
  // Obstacle caption: group 10; the help text stays. A right click does nothing.
  form()->tabWidget_tool->setCurrentIndex(1);
  Click(form()->label_24);
  Click(form()->label_24, Qt::RightButton);
  form()->tabWidget_tool->setCurrentIndex(0);
  Click(form()->label_0);
  EXPECT_EQ(window.groups, std::vector<int>({10, 1}));
  EXPECT_EQ(form()->label_param_info->text(), prompt);

  // The help of label_72 in the language of the moment; label_200's help is empty.
  QString chinese, english;
  for (const HelpSection* section : ParamHelpSections(0))
    for (const HelpRow& row : section->rows)
      if (QString(row.label) == "label_72") chinese = row.chinese, english = row.english;
  ASSERT_FALSE(english.isEmpty());
  // As a user gets there: the dock shown by "Others", then the 2-D group opened on the first page.
  form()->pushButton_other->click();
  form()->tabWidget_tool->setCurrentIndex(0);
  MainWindowProbe::Group(window, 2);
  ASSERT_TRUE(form()->gb_rgb_ctrl->isVisible());
  Click(form()->label_72, Qt::RightButton);
  EXPECT_EQ(form()->label_param_info->text(), prompt);
  Click(form()->label_72);
  EXPECT_EQ(form()->label_param_info->text(), english);
  {
    LanguageGuard chinese_mode(1);
    Click(form()->label_72);
    EXPECT_EQ(form()->label_param_info->text(), chinese);
  }
  Click(form()->label_200);
  EXPECT_EQ(form()->label_param_info->text(), "");
  // A hidden section is not consulted; another tab's labels are not found from this one.
  Click(form()->label_72);
  form()->gb_rgb_ctrl->hide();
  form()->label_param_info->setText(prompt);
  Click(form()->label_200);
  EXPECT_EQ(form()->label_param_info->text(), prompt);
  form()->gb_rgb_ctrl->show();
  form()->tabWidget_tool->setCurrentIndex(2);
  Click(form()->label_200);
  EXPECT_EQ(form()->label_param_info->text(), prompt);
}

TEST(DebugTraces, MatrixByRowsAndSingleItems) {
  const float counting[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float fractions[9] = {0.5f, 1.0f / 3, 0, 0, 1e7f, 0, 0, 0, -2};
  testing::internal::CaptureStderr();
  DebugPrintMatrix3x3(counting);
  DebugPrintMatrix3x3(identity);
  DebugPrintMatrix3x3(fractions);
  DebugPrint(std::endl);
  DebugPrint(2.5);
  DebugPrint("x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "1 4 7\n2 5 8\n3 6 9\n"
            "1 0 0\n0 1 0\n0 0 1\n"
            "0.5 0 0\n0.333333 1e+07 0\n0 0 -2\n"
            "\n2.5x");
}

}  // namespace
