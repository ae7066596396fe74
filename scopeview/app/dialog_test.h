// The about dialog: logo, the camera SDK's version (read on every show) and a button that opens
// the user manual with the program the desktop associates with it.
#pragma once

#include <QDialog>
#include <QString>

struct Ui_DialogTest;

class DialogTest : public QDialog {
  Q_OBJECT

 public:
  explicit DialogTest(QWidget* parent = nullptr);
  ~DialogTest() override;

  // The button text in the language of UiLanguage.
  void UpdateLanguage();
  Ui_DialogTest* form() const { return ui; }

  // The manual the button opens when the working directory is `current`: the Chinese one in
  // Chinese, the English one in English while "../Document/Scopeview User Manual.pdf" exists.
  static QString ManualPath(const QString& current);

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void on_pushButton_doc_clicked();

 private:
  Ui_DialogTest* ui;
};
