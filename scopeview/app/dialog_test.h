// The about dialog.
#pragma once

#include <QDialog>

class DialogTest : public QDialog {
  Q_OBJECT

 public:
  explicit DialogTest(QWidget* parent = nullptr);

 private slots:
  void on_pushButton_doc_clicked();
};
