// Test seam of the main window: reaches its private slots, and drives the modal dialogs the window
// opens.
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
  static void Switch(MainWindow& window) { window.on_pushButton_switch_admin_clicked(); }
  // The window's own toggle of group num, also where a test window records the toggles instead.
  static void Group(MainWindow& window, int num) { window.MainWindow::GroupChecked(num); }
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
