// The viewer's settings: folders, the settings blob and its defaults, the INI saving folder, the
// program's start in a fresh folder and the start with a settings file it cannot write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>

#include "main_window.h"
#include "shell_support.h"
#include "ui_language.h"
#include "viewer_settings.h"

namespace {

const char* const kBlob = "conf/QzViewerParam.qvp";
const char* const kDefaults = "01190500000100003401010000000000000000000000000000";
const char* const kReadOnlyChinese = "配置文件无法写入，请检查权限或使用管理员打开!";
const char* const kReadOnlyEnglish =
    "The configuration file cannot be written. Please check your permissions or use an administrator to open it!";

TEST(ShellSettings, FreshFolderGetsItsFoldersAndTheDefaultBlob) {
  WorkingFolder folder;
  ViewerSettings settings;
  for (const char* name : {"data", "log", "conf", "params"}) EXPECT_TRUE(QDir(folder.file(name)).exists()) << name;
  EXPECT_EQ(folder.Read(kBlob).toHex().toStdString(), kDefaults);
  EXPECT_TRUE(settings.writable());
  EXPECT_EQ(settings.img_save_path(), "./data");
  EXPECT_EQ(settings.log_folder(), "./log/");
  EXPECT_EQ(settings.GetByte(0), 1);
  EXPECT_EQ(settings.GetByte(1), 25);
  EXPECT_EQ(settings.GetByte(2), 5);
}

TEST(ShellSettings, IniNamesTheSavingFolder) {
  WorkingFolder folder;
  folder.Write("conf/QZSQAPP.ini", QByteArray("[config]\nimg_save_path=./存图\n"));
  ViewerSettings settings;
  EXPECT_TRUE(QDir(folder.file("存图")).exists());
  EXPECT_FALSE(QDir(folder.file("data")).exists());
  EXPECT_EQ(QString::fromLocal8Bit(settings.img_save_path().c_str()).toStdString(), "./存图");
  // The INI file is only read.
  EXPECT_EQ(folder.Read("conf/QZSQAPP.ini"), QByteArray("[config]\nimg_save_path=./存图\n"));
}

TEST(ShellSettings, ShortLongAndEmptyBlobs) {
  struct Case {
    QByteArray file;
    const char* after;  // file content after GetByte(11) and Save
  };
  const std::vector<Case> cases = {{QByteArray::fromHex("001e0a"), "001e0a000001000034010100"},
                                   {QByteArray(), "011905000001000034010100"},
                                   {QByteArray::fromHex("00"), "001905000001000034010100"}};
  for (const Case& c : cases) {
    WorkingFolder folder;
    folder.Write(kBlob, c.file);
    ViewerSettings settings;
    EXPECT_EQ(settings.blob(), c.file);
    settings.GetByte(11);
    EXPECT_EQ(folder.Read(kBlob), c.file) << "the extension stays in memory until a save";
    settings.Save();
    EXPECT_EQ(folder.Read(kBlob).toHex().toStdString(), c.after);
  }
  WorkingFolder folder;
  QByteArray thirty(30, '\x07');
  folder.Write(kBlob, thirty);
  ViewerSettings settings;
  settings.SetByte(0, 0);
  thirty[0] = 0;
  EXPECT_EQ(folder.Read(kBlob), thirty);
  settings.SetByte(3, 0x101);
  EXPECT_EQ(settings.GetByte(3), 1);
  EXPECT_EQ(static_cast<uint8_t>(folder.Read(kBlob).at(3)), 1);
  EXPECT_EQ(LanguageFlag(settings.GetByte(1)), 1) << "byte 7 gives Chinese";
  EXPECT_EQ(LanguageFlag(settings.GetByte(0)), 0);
  // A byte far beyond the end extends with the defaults of the indexes appended.
  WorkingFolder far;
  far.Write(kBlob, QByteArray());
  ViewerSettings empty;
  empty.SetByte(26, 9);
  EXPECT_EQ(far.Read(kBlob).toHex().toStdString(), std::string(kDefaults) + "0009");
  EXPECT_EQ(empty.GetByte(-1), 0);
}

// The program itself, started in a fresh folder with no network.
TEST(ShellSettings, ProgramStartInAFreshFolder) {
  WorkingFolder folder;
  QProcess program;
  program.setWorkingDirectory(folder.path());
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start("unshare", {"-n", "--", "timeout", "60", QZ_SCOPEVIEW_PROGRAM});
  ASSERT_TRUE(program.waitForStarted(10000));
  QTRY_VERIFY_WITH_TIMEOUT(folder.Read(kBlob).size() == ViewerSettings::kDefaultSize ||
                               program.state() == QProcess::NotRunning, 30000);
  EXPECT_EQ(program.state(), QProcess::Running) << "the program ran on";
  program.terminate();  // timeout hands the signal on to the program
  EXPECT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(folder.Read(kBlob).toHex().toStdString(), kDefaults);
  for (const char* name : {"data", "log", "conf", "params"}) EXPECT_TRUE(QDir(folder.file(name)).exists()) << name;
}

// Runs as the unprivileged user in a folder the parent test prepared; skipped otherwise.
TEST(ShellSettings, ReadOnlyBlobChild) {
  const QString folder = qEnvironmentVariable("QZ_READ_ONLY_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by ReadOnlyBlobWarnsOnceAndRunsOn";
  ASSERT_TRUE(QDir::setCurrent(folder));
  // As the program starts: settings first, then the language they keep, then the window.
  LanguageGuard language(LanguageFlag(ViewerSettings::Instance().GetByte(0)));
  EXPECT_EQ(QString::number(UiLanguage), qEnvironmentVariable("QZ_EXPECTED_LANGUAGE"));
  const char* const text = UiLanguage != 0 ? kReadOnlyChinese : kReadOnlyEnglish;
  BoxAnswerer answerer;
  MainWindow window;
  EXPECT_FALSE(ViewerSettings::Instance().writable());
  ASSERT_EQ(answerer.titles.size(), 1);
  EXPECT_EQ(answerer.titles.front().toStdString(), UiLanguage != 0 ? "提示" : "Tips");
  EXPECT_EQ(answerer.texts.front().toStdString(), text);
  EXPECT_EQ(answerer.icons.front(), QMessageBox::Warning);
  // The warning comes before the set-up steps that log their own lines.
  EXPECT_TRUE(window.LogLines().contains(QString::fromUtf8((std::string("<font color = #FF0000 >") + text + "</font><br>").c_str())))
      << window.LogLines().join('\n').toStdString();
  ViewerSettings::Instance().SetByte(1, 30);  // fails silently
  window.show();
  QTest::qWait(250);  // one message-panel tick: the window runs on
  EXPECT_TRUE(window.isVisible());
}

// Once with the Chinese and once with the English language byte.
TEST(ShellSettings, ReadOnlyBlobWarnsOnceAndRunsOn) {
  for (const char language : {'\x01', '\x00'}) {
    WorkingFolder folder;
    QByteArray blob = QByteArray::fromHex(kDefaults);
    blob[0] = language;
    folder.Write(kBlob, blob);
    const auto everyone_reads = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto everyone_enters = everyone_reads | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther |
                                 QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(folder.file(kBlob), everyone_reads));
    ASSERT_TRUE(QFile::setPermissions(folder.file("conf"), everyone_enters));
    ASSERT_TRUE(QFile::setPermissions(folder.path(), everyone_enters));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QZ_READ_ONLY_FOLDER", folder.path());
    environment.insert("QZ_EXPECTED_LANGUAGE", QString::number(language));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("XDG_RUNTIME_DIR");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                            "--gtest_filter=ShellSettings.ReadOnlyBlobChild"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
    EXPECT_EQ(folder.Read(kBlob), blob) << "the file is unchanged";
  }
}

}  // namespace
