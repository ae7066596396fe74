/*
 * Builds the display texts for a camera app. These are a calibration listing from two intrinsics
 * records and a 12-float extrinsics array, input and output line states from two bit-mask records,
 * raw image file names, and compact JSON for filter settings. Labels go through LanguageText,
 * which picks the Chinese or English form. Calibration numbers are printed one per line with a tab
 * and CRLF.
 */
#include "button_texts.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

#include "ui_language.h"

namespace {

// Each number gets its own tab-indented line with nine decimals, so 1.5 becomes
// "\t1.500000000\r\n".
QString Number(float value) { return QString::asprintf("\t%.9f\r\n", static_cast<double>(value)); }

// The three blocks of one intrinsics record: the matrix entries, the coefficients and the model.
QString IntrinsicsBlock(const CameraIntrinsics& record, const char* sensor, const char* model_zh,
                        const char* model_en) {
  QString text = QString::fromLatin1(sensor) + LanguageText("内参: \r\n", "intrinsic parameters: \r\n");
  // Four entries of K are printed, in the order 0, 4, 2, 5.
  for (int entry : {0, 4, 2, 5}) text += Number(record.K[entry]);
  text += QString::fromLatin1(sensor) + LanguageText("畸变系数: \r\n", "distortion coefficient: \r\n");
  // A count without its array lists nothing.
  if (record.coefficients != nullptr) {
    for (int i = 0; i < record.coefficient_count; ++i) text += Number(record.coefficients[i]);
  }
  // The model line ends in CRLF, like every other line of the block.
  text += LanguageText(model_zh, model_en) + DistortionModelName(record.distortion_model) + "\r\n";
  return text;
}

}  // namespace

QString DistortionModelName(int model) {
  switch (model) {
    case 5: return "RADTAN_5";
    case 14: return "RADTAN_14";
    case 15: return "FISHEYE";
    case 16: return "SCARAMUZZA";
    // Any code other than 5, 14, 15 or 16 gives "UNDEFINE".
    default: return "UNDEFINE";
  }
}

bool CalibrationText(const CameraIntrinsics* rgb, const CameraIntrinsics* tof, const float* extrinsics,
                     QString* text, QString* failure) {
  // Any null input fails and leaves text untouched. The failure line names each null input, so
  // null rgb and null tof add " 2D_INTRIC:null 3D_INTRIC:null".
  if (rgb == nullptr || tof == nullptr || extrinsics == nullptr) {
    QString line = LanguageText("获取外参失败", "Failed to obtain extrinsic parameters");
    if (rgb == nullptr) line += " 2D_INTRIC:null";
    if (tof == nullptr) line += " 3D_INTRIC:null";
    if (extrinsics == nullptr) line += " 3D_EXTRIC:null";
    *failure = line;
    return false;
  }
  QString out = IntrinsicsBlock(*rgb, "2D ", "2D畸变模型: ", "2D distort model:");
  out += IntrinsicsBlock(*tof, "3D ", "3D畸变模型: ", "3D distort model:");
  out += LanguageText("3D 旋转矩阵: \r\n", "3D rotation matrix: \r\n");
  // extrinsics must hold at least 12 floats: nine under the rotation label and three under the
  // translation label.
  for (int i = 0; i < 9; ++i) out += Number(extrinsics[i]);
  out += LanguageText("3D 平移向量: \r\n", "3D Translation vector: \r\n");
  for (int i = 9; i < 12; ++i) out += Number(extrinsics[i]);
  *text = out;
  return true;
}

namespace {

QString IoLines(const QzIntValueInfo& record, const char* kind, const char* line_name) {
  // An unsupported record gives a single line and lists no lines.
  if (record.support == 0) return QString::fromLatin1(kind) + " IO STATUS NOT SUPPORT\r\n";
  QString text = QString::fromLatin1(kind) + "\r\n";
  // The line numbers are clamped to 1..31, so the shift i−1 stays within 0..30 of the 32-bit mask.
  // For example, min 0, max 3 and cur 5 list input1 high, input2 low and input3 high.
  const int lo = std::max(record.min_value, 1);
  const int hi = std::min(record.max_value, 31);
  const auto bits = static_cast<uint32_t>(record.cur_value);
  for (int i = lo; i <= hi; ++i) {
    // These lines end in "\n" only, unlike the CRLF used in the calibration text.
    text += QString("\t%1%2: %3\n").arg(QLatin1String(line_name)).arg(i).arg(((bits >> (i - 1)) & 1u) != 0 ? "high" : "low");
  }
  return text;
}

}  // namespace

QString IoStatusText(const QzIntValueInfo& inputs, const QzIntValueInfo& outputs) {
  return IoLines(inputs, "INPUT", "input") + IoLines(outputs, "OUTPUT", "output");
}

std::string RawImageName(const std::string& folder, const QDateTime& when) {
  // The folder is joined with no separator added, so it must already end in one. The name is a
  // millisecond timestamp followed by "_R".
  return folder + when.toString("yyyyMMdd_hhmmsszzz").toStdString() + "_R";
}

QString CompactFilterText(const QByteArray& bytes) {
  // Bytes from the first NUL onward are ignored. A parse error or a null document gives an empty
  // QString.
  const int end = bytes.indexOf('\0');
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? bytes : bytes.left(end), &error);
  if (error.error != QJsonParseError::NoError || document.isNull()) return QString();
  return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}
