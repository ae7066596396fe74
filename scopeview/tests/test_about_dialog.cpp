// The about dialog: its form, the SDK version on every show, the language of its button and which
// manual it opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <vector>

#include "dialog_test.h"
#include "qz_camera_api.h"
#include "shell_support.h"
#include "ui_dialog_test.h"

namespace {

TEST(AboutDialog, FormVersionOnEveryShowAndLanguage) {
  LanguageGuard english(0);
  DialogTest dialog;
  Ui_DialogTest* form = dialog.form();
  EXPECT_EQ(dialog.objectName().toStdString(), "DialogTest");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "About DiZideri");
  EXPECT_EQ(dialog.size(), QSize(355, 241));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(form->verticalLayout->spacing(), 20);
  EXPECT_EQ(form->verticalLayout->contentsMargins().left(), 30);
  EXPECT_EQ(form->label_sdk_version->text().toStdString(), "TextLabel");
  EXPECT_EQ(form->pushButton_doc->text().toStdString(), "Open Help Document");
  // The logo is shipped beside the program.
  EXPECT_FALSE(form->label->pixmap(Qt::ReturnByValue).isNull());

  const std::string version = std::string("API VERSION:") + SqGetApiVersion();
  for (int shown = 0; shown < 2; ++shown) {
    form->label_sdk_version->setText("stale");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(form->label_sdk_version->text().toStdString(), version);
    dialog.hide();
  }
  // A switch changes only the button.
  dialog.show();
  UiLanguage = 1;
  dialog.UpdateLanguage();
  EXPECT_EQ(form->pushButton_doc->text().toStdString(), "打开帮助文档");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "About DiZideri");
  EXPECT_EQ(form->label_sdk_version->text().toStdString(), version);
}

// The manual lies in Document beside the working directory; without the English one the Chinese
// one is opened whatever the language.
TEST(AboutDialog, ManualChoice) {
  WorkingFolder folder;
  ASSERT_TRUE(QDir(folder.path()).mkpath("run"));
  const QString run = folder.file("run");
  const QString chinese = folder.path() + "/Document/Scopeview使用说明书.pdf";
  const QString english = folder.path() + "/Document/Scopeview User Manual.pdf";
  struct Case {
    unsigned char language;
    bool english_present;
    QString expected;
  };
  const std::vector<Case> cases = {{0, false, chinese}, {1, false, chinese}, {0, true, english}, {1, true, chinese}};
  for (const Case& c : cases) {
    if (c.english_present) folder.Write("Document/Scopeview User Manual.pdf", "%PDF");
    LanguageGuard language(c.language);
    EXPECT_EQ(DialogTest::ManualPath(run).toStdString(), c.expected.toStdString())
        << int(c.language) << c.english_present;
  }
  // A directory text without a separator is taken whole.
  EXPECT_EQ(DialogTest::ManualPath("here").toStdString(), "here/Document/Scopeview使用说明书.pdf");
}

}  // namespace
