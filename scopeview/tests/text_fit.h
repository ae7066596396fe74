// Whether the texts of a window's labels, buttons and check boxes show whole: each text's width by
// its widget's font against the room the widget has for it, the part of that room that its parents
// (a dock, a scroll area's viewport) leave visible included.
#pragma once

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace textfit {

struct Misfit {
  QWidget* widget;
  QString text;
  int needed;     // pixels the text takes
  int available;  // pixels of room the widget shows for it
};

// The text as drawn: rich text as plain text; mnemonics' ampersands dropped.
inline QString Shown(const QString& text, bool rich) {
  if (rich) {
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
  }
  QString plain = text;
  return plain.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

// The widest line of the text in the font.
inline int TextWidth(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The room of a widget's text, in its own coordinates.
inline QRect TextRoom(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int margin = label->margin() + std::max(label->indent(), 0);
    return label->contentsRect().adjusted(margin, 0, -margin, 0);
  }
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.iconSize = box->iconSize();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  QRect room = widget->contentsRect();
  if (button != nullptr && !button->icon().isNull()) room.setLeft(room.left() + button->iconSize().width() + 4);
  if (qobject_cast<QPushButton*>(widget) != nullptr) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (!button->icon().isNull()) room.setLeft(room.left() + button->iconSize().width() + 4);
  }
  return room;
}

// The columns of the widget's room that no parent cuts off: each parent's rectangle (a scroll
// area's viewport for what lies in it), in the window's coordinates, left and right only.
inline int VisibleWidth(QWidget* widget, const QRect& room) {
  QWidget* window = widget->window();
  const QPoint origin = widget->mapTo(window, QPoint(0, 0));
  int left = origin.x() + room.left();
  int right = origin.x() + room.right();
  for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != window;
       parent = parent->parentWidget()) {
    const int x = parent->mapTo(window, QPoint(0, 0)).x();
    left = std::max(left, x);
    right = std::min(right, x + parent->width() - 1);
  }
  right = std::min(right, window->width() - 1);
  return std::max(0, right - left + 1);
}

// Every visible label, button and check box under root whose text does not show whole; widgets
// under the skipped ones are left out.
inline std::vector<Misfit> Misfits(QWidget* root, const std::vector<QWidget*>& skipped = {}) {
  std::vector<Misfit> misfits;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(root->window()) || !widget->isVisible()) continue;
    bool inside_skipped = false;
    for (QWidget* skip : skipped) inside_skipped = inside_skipped || skip == widget || skip->isAncestorOf(widget);
    if (inside_skipped) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->wordWrap()) continue;  // a wrapped text takes the lines it needs
      const bool rich = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
      text = Shown(label->text(), rich);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      if (auto* tool = qobject_cast<QToolButton*>(widget); tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        continue;
      text = Shown(button->text(), false);
    } else {
      continue;
    }
    if (text.trimmed().isEmpty()) continue;
    const QRect room = TextRoom(widget);
    const int needed = TextWidth(widget->fontMetrics(), text.trimmed());
    const int available = std::min(room.width(), VisibleWidth(widget, room));
    if (qEnvironmentVariableIsSet("QZ_FIT_DEBUG")) fprintf(stderr, "%s %d %d\n", qPrintable(widget->objectName()), needed, available);
    if (needed > available) misfits.push_back({widget, text, needed, available});
  }
  return misfits;
}

}  // namespace textfit
