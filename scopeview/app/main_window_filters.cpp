// The depth-filter form of the parameter tab: filled from the camera's filter text (string feature
// 4109) and written back as that text. A write carries all six known filters as the form shows them;
// entries of other filters and other keys of the text stay as the camera sent them.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

#include "camera_wrapper.h"
#include "filter_json.h"
#include "main_window.h"
#include "ui_language.h"
#include "ui_mainwindow.h"

namespace {

constexpr int kFilterText = 4109;

// Marks the box with the filter's enabled flag when the filter is listed; FindFilterIndex answers
// list.size() for an unlisted filter. An absent filter's box keeps its last check state but is
// disabled.
void ShowFilterEnabled(const QJsonArray& list, const QString& name, QCheckBox* box) {
  const bool present = FindFilterIndex(list, name) < list.size();
  if (present) box->setChecked(FilterEnabled(list, name));
  box->setEnabled(present);
}

// Does nothing for an absent filter, so the box keeps its previous value.
void ShowFilterIntParam(const QJsonArray& list, const QString& name, const QString& key, QSpinBox* box) {
  if (FindFilterIndex(list, name) == list.size()) return;
  // Non-finite values become 0, and finite ones are held within ±2e9 so the int cast cannot
  // overflow; 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2000000000 before the box applies its
  // range.
  const double value = FilterParam(list, name, key);
  // The blocker stops the programmatic setValue from emitting valueChanged while the form is being
  // filled.
  const QSignalBlocker blocker(box);
  // Truncated toward zero; the box clamps into its range, and that is what the next write sends.
  box->setValue(std::isfinite(value) ? static_cast<int>(std::trunc(std::fmax(-2e9, std::fmin(2e9, value)))) : 0);
}

// Same as the int form but without truncation; the double box applies its own range and decimals.
void ShowFilterRealParam(const QJsonArray& list, const QString& name, const QString& key, QDoubleSpinBox* box) {
  if (FindFilterIndex(list, name) == list.size()) return;
  const QSignalBlocker blocker(box);
  box->setValue(FilterParam(list, name, key));
}

// Sets a top-level value with signals blocked. It always writes, even when the document lacks the
// key.
void SetTopInt(QSpinBox* box, int value) {
  const QSignalBlocker blocker(box);
  box->setValue(value);
}

}  // namespace

// Fills the form from filter text. An empty text is fetched from the camera as string feature
// kFilterText, with refresh passed on, and nothing happens without an opened current camera.
void MainWindow::ReadFilterConfig(QString text, bool refresh) {
  const CameraPtr camera = CurrentCamera();
  if (!camera || !camera->opened) return;
  if (text.isEmpty()) text = camera->GetStringValue(kFilterText, refresh);
  const QString dump = QString::fromStdString(camera->params_dir) + "err_filter.json";
  const FilterDocument doc = ParseFilterText(text);
  // An empty parse is dumped to err_filter.json in the camera's parameter folder and reported,
  // except for device type 5001, which goes on with the empty document.
  if (doc.empty() && camera->device_info.device_type != 5001) {
    WriteTextFile(dump, text);
    AddMessageToLabel(LanguageText("错误的 滤波JSON 数据", "Incorrect filtered JSON data"), 1);
    return;
  }
  Ui::MainWindow& ui = *ui_;
  // The top-level values are shown before the list check, so they are filled even when the text
  // has no filter entries.
  SetTopInt(ui.motion_blur, FilterTopInt(doc, QStringLiteral("motion_blur_tolerance")));
  SetTopInt(ui.log_level, FilterTopInt(doc, QStringLiteral("log_level")));
  const QJsonArray& list = doc.list;
  // With no filter entries the text is dumped without a message, and the filter boxes keep what
  // they showed before.
  if (list.isEmpty()) {
    WriteTextFile(dump, text);
    return;
  }
  ShowFilterEnabled(list, "median", ui.checkBox_medianBox);
  ShowFilterEnabled(list, "rmFlyPix", ui.checkBox_flyBox);
  ShowFilterEnabled(list, "floodfill", ui.checkBox_floodBox);
  ShowFilterEnabled(list, "kalman", ui.checkBox_kalman);
  ShowFilterEnabled(list, "bilateral", ui.checkBox_edgePreserve);
  ShowFilterEnabled(list, "overexposurefilter", ui.checkBox_overexposure);

  ShowFilterIntParam(list, "median", "r", ui.rMedianSpin);
  ShowFilterIntParam(list, "rmFlyPix", "r", ui.rFlySpin);
  ShowFilterIntParam(list, "bilateral", "sigma_a", ui.sigma_a);
  ShowFilterIntParam(list, "bilateral", "sigma_d", ui.sigma_d);
  ShowFilterIntParam(list, "overexposurefilter", "overexposure_r", ui.overexposure_r);
  ShowFilterIntParam(list, "overexposurefilter", "overexposure_thr", ui.overexposure_thr);

  ShowFilterRealParam(list, "rmFlyPix", "k1", ui.dpb_fly_k1);
  ShowFilterRealParam(list, "rmFlyPix", "k0", ui.dpb_fly_k0);
  ShowFilterRealParam(list, "floodfill", "distance_k", ui.distSpin);
  ShowFilterRealParam(list, "floodfill", "distance_b", ui.dsp_folld_disb);
  ShowFilterRealParam(list, "floodfill", "threshold", ui.threSpin_2);
  ShowFilterRealParam(list, "kalman", "rest_diff", ui.dbp_rest_diff);

  // Each parameter box is usable only while its filter's box is checked. For an absent filter,
  // that check state is the one left from before.
  ui.rMedianSpin->setEnabled(ui.checkBox_medianBox->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ui.rFlySpin, ui.dpb_fly_k1, ui.dpb_fly_k0})
    w->setEnabled(ui.checkBox_flyBox->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ui.distSpin, ui.dsp_folld_disb, ui.threSpin_2})
    w->setEnabled(ui.checkBox_floodBox->isChecked());
  ui.dbp_rest_diff->setEnabled(ui.checkBox_kalman->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ui.sigma_a, ui.sigma_d})
    w->setEnabled(ui.checkBox_edgePreserve->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ui.overexposure_r, ui.overexposure_thr})
    w->setEnabled(ui.checkBox_overexposure->isChecked());
}

// Rereads the current text from the camera rather than rebuilding it, so unknown filters and keys
// survive and only the six filters and two top values are overwritten.
void MainWindow::filter_value_changed() {
  const CameraPtr camera = CurrentCamera();
  if (!camera || !camera->opened) return;
  const QString current = camera->GetStringValue(kFilterText, false);
  FilterDocument doc = ParseFilterText(current);
  // An unparseable camera text blocks the whole write; it is dumped and reported like a failed
  // read.
  if (doc.empty()) {
    WriteTextFile(QString::fromStdString(camera->params_dir) + "err_filter.json", current);
    AddMessageToLabel(LanguageText("错误的 滤波JSON 数据", "Incorrect filtered JSON data"), 1);
    return;
  }
  Ui::MainWindow& ui = *ui_;
  // When the text parsed as an array, the two top-level values are not written and only the list
  // changes.
  if (!doc.is_array) {
    doc.top[QStringLiteral("motion_blur_tolerance")] = ui.motion_blur->value();
    doc.top[QStringLiteral("log_level")] = ui.log_level->value();
  }
  QJsonArray& list = doc.list;
  // Both kinds of box go out as float, so a radius of 5 is sent as 5.0 and a double box value is
  // narrowed to single precision.
  const auto real = [](const QDoubleSpinBox* box) { return static_cast<float>(box->value()); };
  const auto whole = [](const QSpinBox* box) { return static_cast<float>(box->value()); };
  SetFilterEnabled(list, "floodfill", ui.checkBox_floodBox->isChecked());
  SetFilterParam(list, "floodfill", "distance_k", real(ui.distSpin));
  SetFilterParam(list, "floodfill", "threshold", real(ui.threSpin_2));
  SetFilterParam(list, "floodfill", "distance_b", real(ui.dsp_folld_disb));
  SetFilterEnabled(list, "rmFlyPix", ui.checkBox_flyBox->isChecked());
  SetFilterParam(list, "rmFlyPix", "r", whole(ui.rFlySpin));
  SetFilterParam(list, "rmFlyPix", "k1", real(ui.dpb_fly_k1));
  SetFilterParam(list, "rmFlyPix", "k0", real(ui.dpb_fly_k0));
  SetFilterEnabled(list, "median", ui.checkBox_medianBox->isChecked());
  SetFilterParam(list, "median", "r", whole(ui.rMedianSpin));
  SetFilterEnabled(list, "kalman", ui.checkBox_kalman->isChecked());
  SetFilterParam(list, "kalman", "rest_diff", real(ui.dbp_rest_diff));
  SetFilterEnabled(list, "bilateral", ui.checkBox_edgePreserve->isChecked());
  SetFilterParam(list, "bilateral", "sigma_a", whole(ui.sigma_a));
  SetFilterParam(list, "bilateral", "sigma_d", whole(ui.sigma_d));
  SetFilterEnabled(list, "overexposurefilter", ui.checkBox_overexposure->isChecked());
  SetFilterParam(list, "overexposurefilter", "overexposure_r", whole(ui.overexposure_r));
  SetFilterParam(list, "overexposurefilter", "overexposure_thr", whole(ui.overexposure_thr));
  // The document is serialised and set, then reread with an empty text so the form shows what the
  // camera now reports.
  camera->SetStringValue(kFilterText, FilterText(doc));
  ReadFilterConfig(QString(), false);
}
