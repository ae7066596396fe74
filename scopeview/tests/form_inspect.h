// Helpers of the form tests: a form built on a window, object look-up by name, and properties read
// back as short texts that a table row can hold.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

#include "ui_mainwindow.h"

class QLayout;
class QLayoutItem;
class QObject;
class QWidget;

namespace formtest {

// The form as setupUi leaves it, on a window of its own (not shown).
struct Form {
  QMainWindow window;
  Ui::MainWindow ui;
  Form() { ui.setupUi(&window); }
};

// The window itself, or the object under it with that object name (widget, layout or action);
// nullptr when there is none.
QObject* find(QMainWindow& window, const QString& name);

// The layout that holds the widget or layout, nullptr at the top.
QLayout* parentLayout(QObject* object);

// A property as text. Besides Qt properties (sizes "W x H", size policies "Preferred x Maximum", fonts
// "Arial 8", cursors by shape name, enums and flags by key names, booleans "true"/"false"), keys
// "class", "margins" ("l,t,r,b"), "spacing", "hspacing", "vspacing" (layouts), "cell" (place in the
// parent layout: grid "row,column,rows x columns", form "row,role", box "index"), "layout" (the parent layout's
// name), "items" (combo-box items, "|" between them), "tabs" (tab texts), "dockArea", "viewportCursor"
// "header" (tree header texts) and "headerView" (tree header state).
QString describe(QObject* object, const QString& key);

// Every style sheet of the window and its widgets, with the object name that carries it.
struct Sheet {
  QString owner;
  QString text;
};
std::vector<Sheet> allSheets(QMainWindow& window);

// The rules of a sheet as "selector{declarations}" with blanks outside the braces removed.
QStringList rules(const QString& sheet);

// Geometry of a widget in the window's coordinates.
QRect rectIn(const QWidget* widget, const QWidget* window);

// Collects what Qt reports above debug level while it lives (one at a time).
class WarningCapture {
 public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;
  QStringList warnings;

 private:
  QtMessageHandler previous_;
};

}  // namespace formtest

// gtest prints QStrings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
