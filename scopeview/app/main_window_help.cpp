// The window's event filter: the wheel guard of combo and spin boxes, wheel steps in the pose and
// obstacle boxes, group captions and the parameter help; and the debug traces.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "debug_print.h"
#include "main_window.h"
#include "param_help_texts.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

// Caption labels and the group number each one toggles.
constexpr struct {
  // Matched against the watched object's name; the first match wins.
  const char* label;
  int group;
} kGroupCaptions[] = {{"label_0", 1},   {"label_22", 2},  {"label_", 3},    {"label_1", 4},  {"label_128", 5},
                      {"label_23", 6},  {"label_164", 7}, {"label_24", 10}, {"label_58", 11}, {"label_62", 12},
                      {"label_70", 20}, {"label_76", 21}, {"label_174", 22}};

enum class FollowUp { kNone, kCameraPose, kObstacle };

// The wheel step of a watched line edit and what runs after it; step 0 for any other widget.
struct WheelStep {
  int step;
  FollowUp then;
};
WheelStep StepOf(const QString& name) {
  // Angles step by 1 and positions by 10, both followed by set_camera_pose.
  if (name == "le_camera_roll" || name == "le_camera_pitch" || name == "le_camera_yaw") return {1, FollowUp::kCameraPose};
  if (name == "le_camera_x" || name == "le_camera_y" || name == "le_camera_z") return {10, FollowUp::kCameraPose};
  // Checked before the edt_ob_ prefix, so this box steps by 10 without the obstacle update.
  if (name == "edt_ob_x2_2") return {10, FollowUp::kNone};
  if (name.startsWith("edt_ob_") || name.startsWith("edt_ob0_") || name.startsWith("edt_ob1_") ||
      name.startsWith("edt_ob2_"))
    return {10, FollowUp::kObstacle};
  return {0, FollowUp::kNone};
}

// The stepped value truncated toward zero; beyond the 32-bit range it is clamped, not a number gives 0.
int SteppedValue(double value, int step) {
  // 12.7 with step 10 gives 22, and -3.5 with step 1 gives -2; infinities clamp to the int32 ends.
  const double sum = std::trunc(value + step);
  if (std::isnan(sum)) return 0;
  if (sum >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (sum <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(sum);
}

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    // Wheel events over combo boxes are always swallowed; spin boxes take them only while focused.
    if (qobject_cast<QComboBox*>(watched) != nullptr) return true;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) {
      if (!spin->hasFocus()) return true;
      return QMainWindow::eventFilter(watched, event);
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const WheelStep step = edit != nullptr ? StepOf(edit->objectName()) : WheelStep{0, FollowUp::kNone};
    if (edit != nullptr && step.step != 0 && edit->hasFocus()) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // A positive vertical delta steps up and any other, zero included, steps down. Text that is
      // not a number reads as 0.
      const int s = wheel->angleDelta().y() > 0 ? step.step : -step.step;
      edit->setText(QString::number(SteppedValue(edit->text().toDouble(), s)));
      if (step.then == FollowUp::kCameraPose) set_camera_pose();
      if (step.then == FollowUp::kObstacle) SetCommonObstacle();
      // The scroll area's bar is disabled after a step, and the next Leave event of any watched
      // object enables it again. The wheel event still passes on to the base filter.
      ui_->scrollArea_3->verticalScrollBar()->setEnabled(false);
    }
  }
  if (event->type() == QEvent::Leave) ui_->scrollArea_3->verticalScrollBar()->setEnabled(true);
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QString name = watched->objectName();
    for (const auto& caption : kGroupCaptions) {
      if (name == QLatin1String(caption.label)) {
        GroupChecked(caption.group);
        break;
      }
    }
    // Rows come from the current tool tab. A guarded section counts only while its guard widget
    // exists and is visible, and a later matching row overwrites an earlier one.
    for (const HelpSection* section : ParamHelpSections(ui_->tabWidget_tool->currentIndex())) {
      if (section->guard != nullptr) {
        auto* guard = findChild<QWidget*>(QString::fromLatin1(section->guard));
        if (guard == nullptr || !guard->isVisible()) continue;
      }
      for (const HelpRow& row : section->rows) {
        if (name == QLatin1String(row.label) && qobject_cast<QLabel*>(watched) != nullptr)
          ui_->label_param_info->setText(UiLanguage != 0 ? row.chinese : row.english);
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void DebugOutput(const std::string& text) {
  // Flushed after every write.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void DebugPrintMatrix3x3(const float m[9]) {
  std::ostringstream out;
  // Line r prints m[r], m[r+3] and m[r+6], so for m = {0,…,8} the first line is 0 3 6.
  for (int r = 0; r < 3; ++r) out << m[r] << " " << m[r + 3] << " " << m[r + 6] << std::endl;
  DebugOutput(out.str());
}
