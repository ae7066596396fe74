// Answers the modal dialogs of the window's push buttons without a human: a Yes/No box gets the
// answer set (No unless yes is set), any other box is acknowledged, a file dialog gets the file set
// (or is cancelled when it is empty). What each showed is kept.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

struct ShownBox {
  QString title, text;
  bool yes_no = false;
  bool no_default = false;
  bool selectable = false;
};

class ButtonDialogs {
 public:
  ButtonDialogs() {
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        ShownBox shown;
        shown.title = box->windowTitle();
        shown.text = box->text();
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QAbstractButton* no = box->button(QMessageBox::No);
        shown.yes_no = yes != nullptr && no != nullptr;
        shown.no_default = no != nullptr && box->defaultButton() == no;
        shown.selectable = (box->textInteractionFlags() & Qt::TextSelectableByMouse) != 0;
        boxes << shown;
        if (shown.yes_no) {
          (yes_ ? yes : no)->click();
        } else {
          box->accept();
        }
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialog_titles << dialog->windowTitle();
        dialog_folders << dialog->directory().absolutePath();
        if (file.isEmpty()) {
          dialog->reject();
        } else {
          dialog->selectFile(file);
          static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the choice
        }
      }
    });
    timer_.start(5);
  }
  void AnswerYes(bool yes) { yes_ = yes; }

  QString file;  // the file a file dialog chooses; empty cancels it
  QList<ShownBox> boxes;
  QStringList dialog_titles, dialog_folders;

 private:
  bool yes_ = false;
  QTimer timer_;
};
