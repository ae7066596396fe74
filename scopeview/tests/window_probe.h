// Test seam of the main window: wires the parameter editors to their generic slots as the window's
// construction does, and drives the modal dialogs the window opens.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>

#include <functional>

#include "main_window.h"
#include "ui_mainwindow.h"

struct MainWindowProbe {
  // Every editor of the parameter tabs to the slot of its kind.
  static void WireEditors(MainWindow& window) {
    QWidget* tabs = window.form()->tabWidget_tool;
    for (QSpinBox* box : tabs->findChildren<QSpinBox*>())
      QObject::connect(box, &QSpinBox::editingFinished, &window, &MainWindow::SpinBox_editingFinished);
    for (QDoubleSpinBox* box : tabs->findChildren<QDoubleSpinBox*>())
      QObject::connect(box, &QDoubleSpinBox::editingFinished, &window, &MainWindow::DbSpinBox_editingFinished);
    for (QCheckBox* box : tabs->findChildren<QCheckBox*>())
      QObject::connect(box, &QCheckBox::clicked, &window, &MainWindow::CheckBox_clicked);
    for (QComboBox* box : tabs->findChildren<QComboBox*>())
      QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), &window,
                       &MainWindow::ComboBox_currentIndexChanged);
    for (QLineEdit* edit : tabs->findChildren<QLineEdit*>()) {
      if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) == nullptr)
        QObject::connect(edit, &QLineEdit::editingFinished, &window, &MainWindow::LineEdit_editingFinished);
    }
  }
  static void Switch(MainWindow& window) { window.on_pushButton_switch_admin_clicked(); }
  static void GroupButton(MainWindow& window, QObject* button) {
    QObject::connect(button, SIGNAL(clicked()), &window, SLOT(GroupChecked()));
  }
  static void Group(MainWindow& window, int num) { window.GroupChecked(num); }
  static void CopyAction(MainWindow& window) {
    QWidget host;
    window.AddMenuAction(&host, "Copy", 1002);
    host.actions().first()->trigger();
  }
};

// Answers the modal dialogs the window opens while it lives: an input dialog gets `typed` (or is
// cancelled when `cancel` is set), a message box is acknowledged and its text kept.
class ModalDriver {
 public:
  ModalDriver(QString typed, bool cancel = false) : typed_(std::move(typed)), cancel_(cancel) {
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        title = input->windowTitle();
        label = input->labelText();
        password = input->textEchoMode() == QLineEdit::Password;
        if (cancel_) {
          input->reject();
        } else {
          input->setTextValue(typed_);
          input->accept();
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        tips << box->text();
        box->accept();
      }
    });
    timer_.start(5);
  }

  QString title, label;
  bool password = false;
  QStringList tips;

 private:
  QString typed_;
  bool cancel_;
  QTimer timer_;
};
