/*
 * Reads a uic-built window back as short strings for table-driven form tests. describe answers a
 * key in a fixed order: the generic keys class, cell and layout, then keys only some kinds of
 * object understand (layouts, combo boxes, tabs, docks, trees), and last any declared Qt property,
 * formatted by variantText. parentLayout and cellOf place an object in its parent widget's layout
 * tree, searched by searchLayout. allSheets and rules gather and split style sheets, and
 * WarningCapture swaps Qt's global message handler for capture while it lives.
 */
#include "form_inspect.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QDockWidget>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSize>
#include <QSizePolicy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

namespace formtest {
namespace {

template <class E>
QString enumKey(int value) {
  // Key name of an enum value registered with Qt's meta-object system; an unknown value gives an
  // empty string.
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(value));
}

QString policyName(QSizePolicy::Policy policy) {
  const QMetaEnum e = QMetaEnum::fromType<QSizePolicy::Policy>();
  return QString::fromLatin1(e.valueToKey(policy));
}

QString sizeText(const QSize& size) { return QString("%1 x %2").arg(size.width()).arg(size.height()); }

QString variantText(const QMetaProperty& property, const QVariant& value) {
  // Enum and flag properties are named before the type switch; a flag combination comes out as its
  // keys joined by '|'.
  if (property.isEnumType()) {
    const QMetaEnum e = property.enumerator();
    const int raw = value.toInt();
    return e.isFlag() ? QString::fromLatin1(e.valueToKeys(raw)) : QString::fromLatin1(e.valueToKey(raw));
  }
  switch (static_cast<int>(value.type())) {
    case QVariant::Size:
      return sizeText(value.toSize());
    case QVariant::SizePolicy: {
      const auto policy = value.value<QSizePolicy>();
      return policyName(policy.horizontalPolicy()) + " x " + policyName(policy.verticalPolicy());
    }
    case QVariant::Font: {
      const auto font = value.value<QFont>();
      // E.g. Arial at 8 points reads "Arial 8"; pointSize is -1 for a font sized in pixels.
      return QString("%1 %2").arg(font.family()).arg(font.pointSize());
    }
    case QVariant::Cursor:
      return enumKey<Qt::CursorShape>(value.value<QCursor>().shape());
    case QVariant::Bool:
      return value.toBool() ? "true" : "false";
    default:
      // Anything else falls back to QVariant's own text, empty for types it cannot convert.
      return value.toString();
  }
}

QString cellOf(QObject* object) {
  QLayout* layout = parentLayout(object);
  if (!layout) return "none";
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    // Only direct items are compared, since searchLayout already returned the layout that holds
    // the object itself.
    if (item->widget() != object && item->layout() != object) continue;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      // E.g. a widget at row 1, column 2 spanning one row and three columns gives "1,2,1 x 3".
      return QString("%1,%2,%3 x %4").arg(row).arg(column).arg(rows).arg(columns);
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
      int row = 0;
      QFormLayout::ItemRole role = QFormLayout::LabelRole;
      form->getItemPosition(i, &row, &role);
      return QString("%1,%2").arg(row).arg(enumKey<QFormLayout::ItemRole>(role));
    }
    return QString::number(i);
  }
  return "none";
}

QString marginsText(const QLayout* layout) {
  const QMargins m = layout->contentsMargins();
  return QString("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

QLayout* searchLayout(QLayout* root, QObject* object) {
  for (int i = 0; i < root->count(); ++i) {
    QLayoutItem* item = root->itemAt(i);
    // Depth first through nested layouts, returning the one whose own items include the object.
    if (item->widget() == object || item->layout() == object) return root;
    if (item->layout())
      if (QLayout* found = searchLayout(item->layout(), object)) return found;
  }
  return nullptr;
}

}  // namespace

QObject* find(QMainWindow& window, const QString& name) {
  // findChild searches only below the window, so the window's own name is checked first.
  if (window.objectName() == name) return &window;
  return window.findChild<QObject*>(name);
}

QLayout* parentLayout(QObject* object) {
  QWidget* host = nullptr;
  if (auto* widget = qobject_cast<QWidget*>(object))
    host = widget->parentWidget();
  else if (auto* layout = qobject_cast<QLayout*>(object))
    host = layout->parentWidget();
  // A widget with no parent, or whose parent has no layout, has no holding layout.
  if (!host || !host->layout()) return nullptr;
  return searchLayout(host->layout(), object);
}

QString describe(QObject* object, const QString& key) {
  if (!object) return "<no object>";
  auto* layout = qobject_cast<QLayout*>(object);
  auto* grid = qobject_cast<QGridLayout*>(object);
  if (key == "class") return QString::fromLatin1(object->metaObject()->className());
  if (key == "cell") return cellOf(object);
  if (key == "layout") {
    QLayout* parent = parentLayout(object);
    return parent ? parent->objectName() : "none";
  }
  // These keys apply only when the cast succeeds; on other objects they fall through to the
  // property lookup, which then usually yields "<no property ...>".
  if (layout && key == "margins") return marginsText(layout);
  if (layout && key == "spacing") return QString::number(layout->spacing());
  if (grid && key == "hspacing") return QString::number(grid->horizontalSpacing());
  if (grid && key == "vspacing") return QString::number(grid->verticalSpacing());
  if (auto* form = qobject_cast<QFormLayout*>(object)) {
    if (key == "hspacing") return QString::number(form->horizontalSpacing());
    if (key == "vspacing") return QString::number(form->verticalSpacing());
  }
  if (auto* combo = qobject_cast<QComboBox*>(object); combo && key == "items") {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items.join('|');
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(object); tabs && key == "tabs") {
    QStringList texts;
    // Each tab as its page's object name and label, e.g. "page_a=Basic|page_b=Other".
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->widget(i)->objectName() + "=" + tabs->tabText(i);
    return texts.join('|');
  }
  if (auto* dock = qobject_cast<QDockWidget*>(object); dock && key == "dockArea") {
    auto* window = qobject_cast<QMainWindow*>(dock->parentWidget());
    // A dock whose parent is not a main window reads "none".
    return window ? enumKey<Qt::DockWidgetArea>(window->dockWidgetArea(dock)) : "none";
  }
  if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
    if (key == "viewportCursor") return enumKey<Qt::CursorShape>(tree->viewport()->cursor().shape());
    if (key == "header") {
      QStringList texts;
      for (int i = 0; i < tree->columnCount(); ++i) texts << tree->headerItem()->text(i);
      return texts.join('|');
    }
    if (key == "headerView") {
      const QHeaderView* header = tree->header();
      return QString("%1, cascading %2, minimum %3, default %4")
          .arg(header->isHidden() ? "hidden" : "shown")
          .arg(header->cascadingSectionResizes() ? "true" : "false")
          .arg(header->minimumSectionSize())
          .arg(header->defaultSectionSize());
    }
  }
  const QMetaObject* meta = object->metaObject();
  // Only declared properties are found; a missing one is named in the result rather than failing.
  const int index = meta->indexOfProperty(key.toLatin1().constData());
  if (index < 0) return "<no property " + key + ">";
  const QMetaProperty property = meta->property(index);
  return variantText(property, property.read(object));
}

std::vector<Sheet> allSheets(QMainWindow& window) {
  std::vector<Sheet> sheets;
  // The window's own sheet comes first, then its widgets in findChildren order; empty sheets are
  // skipped.
  if (!window.styleSheet().isEmpty()) sheets.push_back({window.objectName(), window.styleSheet()});
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (!widget->styleSheet().isEmpty()) sheets.push_back({widget->objectName(), widget->styleSheet()});
  return sheets;
}

QStringList rules(const QString& sheet) {
  QStringList out;
  // A rule is the text before a '{' plus the declarations up to the next '}'; e.g. "  QLabel  #a {
  // color: red; }" becomes "QLabel #a{color: red;}".
  static const QRegularExpression rule(R"(([^{}]+)\{([^}]*)\})");
  auto it = rule.globalMatch(sheet);
  while (it.hasNext()) {
    const auto m = it.next();
    out << m.captured(1).simplified() + "{" + m.captured(2).trimmed() + "}";
  }
  return out;
}

QRect rectIn(const QWidget* widget, const QWidget* window) {
  // mapTo needs window to be an ancestor of widget.
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

namespace {
WarningCapture* activeCapture = nullptr;
void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Debug and info messages are dropped; the rest are kept and not passed on to the previous
  // handler.
  if (type != QtDebugMsg && type != QtInfoMsg && activeCapture) activeCapture->warnings << message;
}
}  // namespace

// previous_ holds the handler installed before, which the destructor puts back.
WarningCapture::WarningCapture() : previous_(qInstallMessageHandler(capture)) { activeCapture = this; }

WarningCapture::~WarningCapture() {
  qInstallMessageHandler(previous_);
  activeCapture = nullptr;
}

}  // namespace formtest
