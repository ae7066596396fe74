/*
 * Keeps a tree of discovered cameras with one top-level row per device handle and four property
 * children (MAC, IP, netmask, gateway), and mirrors it in `devices`, which holds the last record
 * seen for each handle. UpdateDevices adds, refreshes and drops rows to match a search result. A
 * double-click puts a line editor over a property's value. When the edit finishes, the three
 * editable values are compared with the stored record, and the device row gets confirm and revert
 * buttons when they differ. Confirm emits ChangeIpConfig with the shown values, revert restores
 * the stored ones, and both clear the buttons and the modified flag. FitColumns runs again
 * whenever buttons appear, vanish or change text.
 */
#include "ip_configure_tool.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui_ip_configure_tool.h"
#include "ui_language.h"

namespace {

// Device and caption, value or confirm button, revert button.
constexpr int kIpToolColumnWidths[3] = {160, 140, 50};

// Child index of each property under a device row. AddOrUpdateDevice creates the children in this
// order, so these values index both its values array and row->child().
enum PropertyRow { kMacRow = 0, kIpRow = 1, kMaskRow = 2, kGatewayRow = 3 };

// Process-wide drag and always-on-top state: the program has one tool.
bool dragging = false;
// Global cursor position at the last press or move of a drag. Each move shifts the window by the
// distance from it and then replaces it.
QPoint dragFrom;
// Flipped after each stay-on-top toggle and read back through IpConfigureTool::alwaysOnTop().
bool alwaysOnTop = false;

// A text field of the device record, which need not end in a NUL.
QString Field(const char (&text)[32]) { return QString::fromUtf8(text, static_cast<int>(strnlen(text, sizeof text))); }

// The address text up to its first ":" (the whole text when there is none).
QString AddressIp(const char (&address)[32]) { return Field(address).section(':', 0, 0); }

// Any row past kMaskRow, including values outside the enum, gets the gateway caption through the
// default branch.
QString Caption(int row) {
  switch (row) {
    case kMacRow: return LanguageText("MAC地址 ", "MAC");
    case kIpRow: return LanguageText("IP地址 ", "IP");
    case kMaskRow: return LanguageText("子网掩码 ", "NetMask");
    default: return LanguageText("网关 ", "Gateway");
  }
}

// Reads the handle stored under kHandleRole in column 0. A row without that data converts to 0.
SqHandle RowHandle(const QTreeWidgetItem* device_row) {
  return static_cast<SqHandle>(device_row->data(0, IpConfigureTool::kHandleRole).toULongLong());
}
// True while the row shows confirm and revert buttons. inputEdit_editingFinished sets it and
// ClearButtons clears it.
bool RowModified(const QTreeWidgetItem* device_row) {
  return device_row->data(0, IpConfigureTool::kModifiedRole).toBool();
}

}  // namespace

// The window is frameless, so the mouse handlers below move it. The columns start at their default
// widths, and then UpdateLanguage sets the title and runs FitColumns.
IpConfigureTool::IpConfigureTool(QWidget* parent) : QMainWindow(parent), ui(new Ui_IpConfigureToolClass) {
  ui->setupUi(this);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("GB2312"));
  for (int column = 0; column < 3; ++column) ui->treeWidget->setColumnWidth(column, kIpToolColumnWidths[column]);
  UpdateLanguage();
}

void IpConfigureTool::FitColumns() {
  QTreeWidget* tree = ui->treeWidget;
  // Starts from the defaults on every call, so the columns shrink back once the buttons are gone.
  int widths[3] = {kIpToolColumnWidths[0], kIpToolColumnWidths[1], kIpToolColumnWidths[2]};
  bool buttons = false;
  // Only top-level rows are scanned. Editors sit on property children, so they never widen a
  // column here.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    for (int column : {1, 2})
      if (QWidget* button = tree->itemWidget(tree->topLevelItem(i), column)) {
        widths[column] = std::max(widths[column], button->sizeHint().width());
        buttons = true;
      }
  }
  for (int column = 0; column < 3; ++column)
    if (tree->columnWidth(column) != widths[column]) tree->setColumnWidth(column, widths[column]);
  // Only buttons widen the tool: the value column's texts fit its default width.
  if (!buttons) return;
  // Pixels the three columns exceed the visible tree width. For example, the defaults 160+140+50
  // make 350, a 200-pixel confirm button makes 410, and a 360-pixel viewport leaves 50 missing.
  const int missing = widths[0] + widths[1] + widths[2] - tree->viewport()->width();
  if (missing <= 0) return;
  // Falls back to the primary screen while the window has no screen of its own.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen->availableGeometry();
  // Grows by the missing amount but never past the available screen width, so a very wide button
  // still leaves the columns scrolled.
  const int width = std::min(this->width() + missing, room.width());
  if (width > this->width()) {
    resize(width, height());
    // A grown window that runs off the screen's right edge is moved left just enough, but never
    // past the screen's left edge.
    if (frameGeometry().right() > room.right()) move(std::max(room.left(), room.right() - frameGeometry().width() + 1), y());
  }
}

// Only the generated form is deleted here; the tree items and their widgets belong to the Qt
// widget tree.
IpConfigureTool::~IpConfigureTool() { delete ui; }

// Reads the file-level flag, so every instance reports the same state.
bool IpConfigureTool::alwaysOnTop() const { return ::alwaysOnTop; }

// Applies a whole search result: each listed device is added or refreshed first, then each stored
// handle missing from the list is removed. The stale handles are collected first because
// RemoveDevice erases from `devices`, which the loop is walking.
void IpConfigureTool::UpdateDevices(std::map<SqHandle, QzDeviceInfo> list) {
  for (const auto& entry : list) AddOrUpdateDevice(entry.second);
  std::vector<SqHandle> gone;
  for (const auto& entry : devices)
    if (list.count(entry.first) == 0) gone.push_back(entry.first);
  for (SqHandle handle : gone) RemoveDevice(handle);
}

// A new handle gets a row with its camera id, its handle and a cleared modified flag, plus four
// property children. A known handle only refreshes the IP, mask and gateway texts, and only on an
// unmodified row with all four children, so pending edits survive a search and the MAC text is
// never rewritten.
void IpConfigureTool::AddOrUpdateDevice(const QzDeviceInfo& info) {
  // Only the text before any ":" is shown, so an address text "A:B" shows as "A".
  const QString ip = AddressIp(info.ip);
  const QString values[4] = {Field(info.mac), ip, Field(info.netmask),
                             Field(info.gateway)};
  if (devices.count(info.handle) == 0) {
    auto* row = new QTreeWidgetItem(ui->treeWidget);
    row->setText(0, Field(info.cameraid));
    row->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(info.handle));
    row->setData(0, kModifiedRole, false);
    for (int r = kMacRow; r <= kGatewayRow; ++r) {
      auto* property = new QTreeWidgetItem(row);
      property->setText(0, Caption(r));
      property->setText(1, values[r]);
    }
  } else {
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = ui->treeWidget->topLevelItem(i);
      if (RowHandle(row) != info.handle || RowModified(row) || row->childCount() < 4) continue;
      // Texts are set only where they differ, so unchanged items are left alone.
      for (int r : {kGatewayRow, kMaskRow, kIpRow})
        if (row->child(r)->text(1) != values[r]) row->child(r)->setText(1, values[r]);
    }
  }
  // The record is replaced even for a modified row, so a later revert restores the newest searched
  // values.
  devices[info.handle] = info;
}

// Deletes the row carrying the handle and forgets its record. An unknown handle only reaches the
// erase, which then does nothing.
void IpConfigureTool::RemoveDevice(SqHandle handle) {
  for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ui->treeWidget->topLevelItem(i);
    if (RowHandle(row) != handle) continue;
    // An editor open on one of its rows goes with it.
    if (edit_item != nullptr && edit_item->parent() == row) {
      edit_item = nullptr;
      edit_line = nullptr;
    }
    delete ui->treeWidget->takeTopLevelItem(i);
    // Rows are only created for handles not yet in `devices`, so at most one row matches.
    break;
  }
  devices.erase(handle);
}

// Re-captions the title, every property row and any confirm button, then refits the columns
// because the button texts change width with the language.
void IpConfigureTool::UpdateLanguage() {
  ui->label->setText(LanguageText("IP配置工具", "Camera iP configuration tool"));
  for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ui->treeWidget->topLevelItem(i);
    for (int r = 0; r < row->childCount() && r <= kGatewayRow; ++r) row->child(r)->setText(0, Caption(r));
    if (auto* confirm = qobject_cast<QPushButton*>(ui->treeWidget->itemWidget(row, 1)))
      confirm->setText(LanguageText("确认修改", "Confirm modifications"));
  }
  FitColumns();
}

// Only property rows (items with a parent) in a value column open an editor, and any open editor
// is closed first, so at most one exists. The MAC row's editor is read-only and is recognised by
// the first letter of its caption.
void IpConfigureTool::on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column) {
  if (item == nullptr || item->parent() == nullptr || column == 0) return;
  if (edit_item != nullptr) CloseEditor();
  auto* editor = new QLineEdit(item->text(1));
  editor->setMaximumWidth(160);
  if (item->text(0).startsWith('M')) editor->setReadOnly(true);
  connect(editor, &QLineEdit::editingFinished, this, &IpConfigureTool::inputEdit_editingFinished);
  edit_item = item;
  edit_line = editor;
  // The editor always goes in column 1, whichever value column was double-clicked, and the tree
  // takes ownership of it.
  ui->treeWidget->setItemWidget(item, 1, editor);
}

// A click anywhere but the edited item's value columns closes the editor. CloseEditor clears
// edit_item before the widget goes, so an editingFinished raised by focus loss is ignored, and
// unfinished text is dropped.
void IpConfigureTool::on_treeWidget_itemClicked(QTreeWidgetItem* item, int column) {
  if (edit_item == nullptr) return;
  if (item == edit_item && column != 0) return;
  CloseEditor();
}

// The pointers are cleared before removeItemWidget deletes the editor, so a finish signal raised
// during the removal finds nothing to apply.
void IpConfigureTool::CloseEditor() {
  QTreeWidgetItem* item = edit_item;
  edit_item = nullptr;
  edit_line = nullptr;
  if (item != nullptr) ui->treeWidget->removeItemWidget(item, 1);
}

// The tree deletes the removed buttons. The row is marked unmodified so that searches refresh its
// values again, and the columns are refitted narrower.
void IpConfigureTool::ClearButtons(QTreeWidgetItem* device_row) {
  ui->treeWidget->removeItemWidget(device_row, 1);
  ui->treeWidget->removeItemWidget(device_row, 2);
  device_row->setData(0, kModifiedRole, false);
  FitColumns();
}

// Writes the editor's text into the item first. Only when the device still has a stored record
// with a non-empty IP does it close the editor and compare IP, mask and gateway with that record.
// Otherwise the text is kept and the editor stays open.
void IpConfigureTool::inputEdit_editingFinished() {
  // The editor also finishes when it loses focus while being taken away: only the first counts.
  if (edit_item == nullptr || edit_line == nullptr || sender() != edit_line) return;
  QTreeWidgetItem* item = edit_item;
  item->setText(1, edit_line->text());
  QTreeWidgetItem* row = item->parent();
  const auto stored = devices.find(RowHandle(row));
  if (stored == devices.end() || AddressIp(stored->second.ip).isEmpty()) return;
  CloseEditor();
  // The MAC is not compared because its editor is read-only.
  const bool same = row->child(kIpRow)->text(1) == AddressIp(stored->second.ip) &&
                    row->child(kMaskRow)->text(1) == Field(stored->second.netmask) &&
                    row->child(kGatewayRow)->text(1) == Field(stored->second.gateway);
  // Edits that bring the values back to the stored ones remove any buttons shown earlier.
  if (same) {
    ClearButtons(row);
  } else {
    auto* confirm = new QPushButton(LanguageText("确认修改", "Confirm modifications"));
    connect(confirm, &QPushButton::clicked, this, &IpConfigureTool::ConfirmChange);
    auto* revert = new QPushButton(LanguageText("还原", "Reduction"));
    connect(revert, &QPushButton::clicked, this, &IpConfigureTool::RevertChange);
    // A button already in the column is replaced and deleted by the tree, so repeated edits never
    // stack buttons.
    ui->treeWidget->setItemWidget(row, 1, confirm);
    ui->treeWidget->setItemWidget(row, 2, revert);
    row->setData(0, kModifiedRole, true);
    FitColumns();
  }
}

// Only top-level rows are searched, since the buttons live there. A call that does not come from a
// signal has no sender and gets nullptr.
QTreeWidgetItem* IpConfigureTool::SenderRow() const {
  QObject* button = sender();
  for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ui->treeWidget->topLevelItem(i);
    if (button != nullptr && (ui->treeWidget->itemWidget(row, 1) == button || ui->treeWidget->itemWidget(row, 2) == button))
      return row;
  }
  return nullptr;
}

// The three shown values are read before ClearButtons and then emitted with the row's handle. The
// stored record is left as it is. Because the row is unmodified again, the next search refreshes
// it with whatever the device then reports.
void IpConfigureTool::ConfirmChange() {
  QTreeWidgetItem* row = SenderRow();
  if (row == nullptr || row->childCount() < 4) return;
  // The address up to its first ":", as it is shown.
  const QString ip = row->child(kIpRow)->text(1).section(':', 0, 0);
  const QString mask = row->child(kMaskRow)->text(1);
  const QString gateway = row->child(kGatewayRow)->text(1);
  const SqHandle handle = RowHandle(row);
  ClearButtons(row);
  emit ChangeIpConfig(handle, ip, mask, gateway);
}

// Restores the stored IP, mask and gateway if the device still has a record, closes any open
// editor, even one on another device, and clears the buttons.
void IpConfigureTool::RevertChange() {
  QTreeWidgetItem* row = SenderRow();
  if (row == nullptr || row->childCount() < 4) return;
  const auto stored = devices.find(RowHandle(row));
  if (stored != devices.end()) {
    row->child(kIpRow)->setText(1, AddressIp(stored->second.ip));
    row->child(kMaskRow)->setText(1, Field(stored->second.netmask));
    row->child(kGatewayRow)->setText(1, Field(stored->second.gateway));
  }
  CloseEditor();
  ClearButtons(row);
}

// setWindowFlag re-creates the window and so hides it, which is why a visible window is shown
// again. The flag is set to the negation of the current state, and the state is flipped afterwards
// to match.
void IpConfigureTool::on_toolButton_top_clicked() {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, !::alwaysOnTop);
  if (visible) show();  // changing the flags hides the window
  ::alwaysOnTop = !::alwaysOnTop;
}

// Hides rather than closes, so the rows and records are kept for the next show.
void IpConfigureTool::on_toolButton_close_clicked() { hide(); }

// A left press inside ui->widget, mapped into window coordinates, starts a drag from the global
// cursor position. The event is still passed to the base class.
void IpConfigureTool::mousePressEvent(QMouseEvent* event) {
  const QRect bar(ui->widget->mapTo(this, QPoint(0, 0)), ui->widget->size());
  if (event->button() == Qt::LeftButton && bar.contains(event->pos())) {
    dragging = true;
    dragFrom = event->globalPos();
  }
  QMainWindow::mousePressEvent(event);
}

// Each move shifts the window by the cursor's global travel since the last event, so the window
// follows the cursor exactly.
void IpConfigureTool::mouseMoveEvent(QMouseEvent* event) {
  if (dragging) {
    move(pos() + event->globalPos() - dragFrom);
    dragFrom = event->globalPos();
  }
  QMainWindow::mouseMoveEvent(event);
}

// Any left release ends a drag, wherever the cursor is.
void IpConfigureTool::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging = false;
  QMainWindow::mouseReleaseEvent(event);
}
