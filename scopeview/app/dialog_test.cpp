/*
 * Builds the about dialog: the constructor sets up the form, fixes the window at its designed size
 * and sets the button text, each show re-reads the SDK's API version into its label, and the
 * button opens the file that ManualPath picks from the working directory.
 */
#include "dialog_test.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QUrl>

#include "qz_camera_api.h"
#include "ui_dialog_test.h"
#include "ui_language.h"

DialogTest::DialogTest(QWidget* parent) : QDialog(parent), ui(new Ui_DialogTest) {
  ui->setupUi(this);
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("GB2312"));
  setWindowTitle("About DiZideri");
  setFixedSize(size());
  UpdateLanguage();
}

DialogTest::~DialogTest() { delete ui; }

void DialogTest::UpdateLanguage() { ui->pushButton_doc->setText(LanguageText("打开帮助文档", "Open Help Document")); }

void DialogTest::showEvent(QShowEvent* event) {
  ui->label_sdk_version->setText("API VERSION:" + QString::fromUtf8(SqGetApiVersion()));
  QDialog::showEvent(event);
}

// With current "/opt/app/bin" the base is "/opt/app", so the probe "/opt/app/bin/../Document/..."
// names the same folder as the returned paths. Without a readable English manual the first path is
// returned whatever the language.
QString DialogTest::ManualPath(const QString& current) {
  const int cut = current.lastIndexOf('/');
  const QString base = cut >= 0 ? current.left(cut) : current;
  const QString chinese = base + QString::fromUtf8("/Document/Scopeview使用说明书.pdf");
  const QString english = base + "/Document/Scopeview User Manual.pdf";
  QFile probe(QDir(current).filePath("../Document/Scopeview User Manual.pdf"));
  if (!probe.open(QIODevice::ReadOnly)) return chinese;
  probe.close();
  return UiLanguage != 0 ? chinese : english;
}

void DialogTest::on_pushButton_doc_clicked() {
  // Nothing is reported when no program opens it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(ManualPath(QDir::currentPath())));
}
