/*
 * Edits the depth-filter JSON without widgets. ParseFilterText splits the text into a top object
 * and a filter list. The find, set and read helpers work on the first entry of a name; each change
 * copies that entry out, edits it and stores it back at its index. FilterText joins the two parts
 * again as compact text, and WriteTextFile puts it on disk.
 */
#include "filter_json.h"

#include <QFile>
#include <QJsonDocument>

#include <cmath>

namespace {

const QString kName = QStringLiteral("func_name");
const QString kEnable = QStringLiteral("is_enable");
const QString kParam = QStringLiteral("func_param");

}  // namespace

int FindFilterIndex(const QJsonArray& list, const QString& name) {
  for (int i = 0; i < list.size(); ++i) {
    const QJsonValue entry = list.at(i);
    if (!entry.isObject()) continue;
    const QJsonValue entry_name = entry.toObject().value(kName);
    if (entry_name.isString() && entry_name.toString() == name) return i;
  }
  // Returning list.size() for a miss lets callers compare against the size and append at exactly
  // that position.
  return list.size();
}

QJsonObject FindFilterEntry(const QJsonArray& list, const QString& name) {
  const int at = FindFilterIndex(list, name);
  return at < list.size() ? list.at(at).toObject() : QJsonObject();
}

void SetFilterEnabled(QJsonArray& list, const QString& name, bool on) {
  const int at = FindFilterIndex(list, name);
  if (at == list.size()) {
    list.append(QJsonObject{{kName, name}, {kEnable, on}});
    return;
  }
  QJsonObject entry = list.at(at).toObject();
  entry[kEnable] = on;
  list[at] = entry;
}

void SetFilterParam(QJsonArray& list, const QString& name, const QString& key, float value) {
  const int at = FindFilterIndex(list, name);
  // Unlike SetFilterEnabled, a missing entry is not created, so a parameter is written only for a
  // filter already in the list.
  if (at == list.size()) return;
  QJsonObject entry = list.at(at).toObject();
  QJsonObject params = entry.value(kParam).toObject();  // empty when missing or not an object
  params[key] = static_cast<double>(value);
  entry[kParam] = params;
  list[at] = entry;
}

double FilterParam(const QJsonArray& list, const QString& name, const QString& key) {
  return FindFilterEntry(list, name).value(kParam).toObject().value(key).toDouble(0.0);
}

bool FilterEnabled(const QJsonArray& list, const QString& name) {
  return FindFilterEntry(list, name).value(kEnable).toBool(false);
}

FilterDocument ParseFilterText(const QString& text) {
  FilterDocument doc;
  const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
  if (parsed.isArray()) {
    doc.is_array = true;
    doc.list = parsed.array();
  } else if (parsed.isObject()) {
    doc.top = parsed.object();
    // An object without an array "filter_func" leaves list empty; text that is neither an array
    // nor an object leaves the whole document empty.
    doc.list = doc.top.value(QStringLiteral("filter_func")).toArray();
  }
  return doc;
}

int FilterTopInt(const FilterDocument& doc, const QString& key) {
  const double value = doc.top.value(key).toDouble(0.0);
  // NaN and infinities give 0; 3e10 clamps to 2147483647 and -2.7 truncates to -2.
  if (!std::isfinite(value)) return 0;
  // Clamped into int before the cast: a huge number must not overflow it.
  return static_cast<int>(std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, value))));
}

QString FilterText(const FilterDocument& doc) {
  QJsonObject top = doc.is_array ? QJsonObject() : doc.top;
  top[QStringLiteral("filter_func")] = doc.list;
  return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
}

bool WriteTextFile(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  const QByteArray bytes = text.toUtf8();
  // A text holding "ab", a NUL and then "cd" writes only "ab".
  const int end = bytes.indexOf('\0');
  file.write(end < 0 ? bytes : bytes.left(end));
  return true;
}
