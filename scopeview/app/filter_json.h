// The depth-filter text of the camera (string feature 4109) as JSON: the filter list operations,
// widget-free, and the small text-file writer of the error dumps. A filter list is a JSON array of
// entries {"func_name": text, "is_enable": bool, "func_param": {name: number}}; the first entry of a
// name is that filter's entry, later duplicates and entries of unknown filters are left as they are.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Position of the first entry whose "func_name" is the text name (exact); list.size() when none.
// Elements that are not objects, or have no string "func_name", never match.
int FindFilterIndex(const QJsonArray& list, const QString& name);
// That entry, or an empty object.
QJsonObject FindFilterEntry(const QJsonArray& list, const QString& name);
// Sets the entry's "is_enable", or appends {"func_name": name, "is_enable": on} when there is none.
void SetFilterEnabled(QJsonArray& list, const QString& name, bool on);
// Sets func_param[key] of an existing entry to the value as a JSON number (the float's exact value,
// so 0.05f is written 0.05000000074505806); a missing or non-object "func_param" starts empty.
// Without an entry nothing changes.
void SetFilterParam(QJsonArray& list, const QString& name, const QString& key, float value);
// func_param[key] of the entry as a number: 0 when the entry, the key or the number is missing.
double FilterParam(const QJsonArray& list, const QString& name, const QString& key);
// The entry's "is_enable" when it is a boolean, else false.
bool FilterEnabled(const QJsonArray& list, const QString& name);

// The filter text parsed: empty() holds for text that is not JSON and for an empty object or array.
struct FilterDocument {
  bool is_array = false;
  QJsonObject top;    // the object (empty for an array document)
  QJsonArray list;    // the filter list: the array itself, or top["filter_func"] when it is an array
  bool empty() const { return top.isEmpty() && list.isEmpty(); }
};
FilterDocument ParseFilterText(const QString& text);
// A number of the top object truncated toward zero (0 when missing or not a number).
int FilterTopInt(const FilterDocument& doc, const QString& key);
// Compact JSON text of the document to write: an array document becomes {"filter_func": list};
// an object keeps its other keys, with "filter_func" replaced by list.
QString FilterText(const FilterDocument& doc);

// Writes text (its UTF-8 bytes up to the first NUL) to path, creating or truncating the file; false,
// and nothing written, when it cannot be opened.
bool WriteTextFile(const QString& path, const QString& text);
