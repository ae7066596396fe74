// The stand-ins of the 3-D view, the cloud tool, the communication dialog and the test server,
// and how the program links Camlink.
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cxxabi.h>

#include "cloud_viewer.h"
#include "cloud_widget.h"
#include "main_window.h"
#include "protocol.h"
#include "qz_camera_api.h"
#include "shell_support.h"
#include "ui_language.h"

namespace {

// Collects the text of each caption label the widget exposes, in the widget's order, so the tests
// can compare the first and last captions before and after a language switch.
QStringList CaptionTexts(const CloudWidget& widget) {
  QStringList texts;
  for (const QLabel* caption : widget.Captions()) texts << caption->text();
  return texts;
}

// UiLanguage is changed only after the widget is built, so the Chinese captions can come only from
// the ApplyLanguage call and not from construction.
TEST(ShellStandIns, CloudToolCaptionsFollowTheLanguage) {
  LanguageGuard english(0);
  CloudWidget widget(nullptr, nullptr);
  const QStringList texts = CaptionTexts(widget);
  ASSERT_EQ(texts.size(), 10);
  EXPECT_EQ(texts.front(), "Set point selection color: ");
  EXPECT_EQ(texts.back(), "Drag and drop files or folders here");
  UiLanguage = 1;
  widget.ApplyLanguage();
  EXPECT_EQ(CaptionTexts(widget).front(), QString::fromUtf8("设置点选点颜色："));
  EXPECT_EQ(CaptionTexts(widget).back(), QString::fromUtf8("拖拽文件或文件夹到此处"));
}

// Same pattern for the communication dialog: the title is checked in English, then UpdateLanguage
// must replace it once UiLanguage is set to 1.
TEST(ShellStandIns, ProtocolTitleFollowsTheLanguage) {
  LanguageGuard english(0);
  Protocol dialog("192.0.2.7", 8080);
  EXPECT_EQ(dialog.windowTitle(), "QzProtocol - Communication tool");
  UiLanguage = 1;
  dialog.UpdateLanguage();
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("QzProtocol - 通讯工具包"));
}

// A viewer built with a null parent and 0 must report its visualizer not ready and refuse to save,
// leaving the temporary folder empty; creating an empty file at the same path afterwards shows
// FileReadable does report a file that exists, so its first false is meaningful.
TEST(ShellStandIns, ViewWithoutAdapterSavesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("cloud.pcd");
  EXPECT_FALSE(FileReadable(path));
  CloudViewer viewer(nullptr, 0);
  EXPECT_FALSE(viewer.visualizerReady);
  Cloud_data_info info;
  info.path = path.toStdString();
  info.cloud.push_back(pcl::PointXYZRGB());
  EXPECT_FALSE(viewer.SaveCloud(info));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(FileReadable(path));
}

// Runs inside the test run's network namespace: the test server stand-in listens nowhere.
TEST(ShellStandIns, TestServerBindsNothing) {
  // The server is started before the listing is taken, so anything it had bound would already
  // appear in the output.
  MainWindow window;
  window.StartTestServer();
  QProcess ss;
  // ss -ltnH lists listening TCP sockets with numeric addresses and no header line; the test
  // passes only if no line mentions 9671.
  ss.start("ss", {"-ltnH"});
  ASSERT_TRUE(ss.waitForFinished(30000)) << "ss (Debian package iproute2)";
  EXPECT_FALSE(ss.readAllStandardOutput().contains("9671"));
}

// Pins the record sizes and field offsets of the public header, so any layout change fails here;
// in QzIntValueInfo the checked fields sit 4 bytes apart from offset 4, leaving 4 bytes ahead of
// cur_value in the 32 bytes.
TEST(ShellStandIns, PublicRecordLayout) {
  EXPECT_EQ(sizeof(QzDeviceInfo), 496u);
  EXPECT_EQ(sizeof(QzIntValueInfo), 32u);
  EXPECT_EQ(offsetof(QzIntValueInfo, cur_value), 4u);
  EXPECT_EQ(offsetof(QzIntValueInfo, max_value), 8u);
  EXPECT_EQ(offsetof(QzIntValueInfo, min_value), 12u);
  EXPECT_EQ(offsetof(QzIntValueInfo, support), 16u);
}

// Runs a tool, waits up to 30 seconds and splits its standard output into nonempty lines; a
// timeout is recorded as a failure but whatever output was read is still returned, and standard
// error is not included.
QStringList Lines(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
  return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// What the program takes from Camlink is what the public header exports, and Camlink is a needed
// library of it.
// The readable form of a mangled C++ name (the name itself when it is not one).
QString Demangled(const QString& name) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer and sets status to 0 on success; for any other status
  // the input name is kept, and free is called either way since freeing a null pointer does
  // nothing.
  char* text = abi::__cxa_demangle(name.toLatin1().constData(), nullptr, nullptr, &status);
  const QString readable = status == 0 && text != nullptr ? QString::fromLatin1(text) : name;
  std::free(text);
  return readable;
}

// Checks two things: readelf -d lists exactly one NEEDED entry for libcamlink.so, and every
// undefined dynamic symbol of the program that the library defines is declared in the header as
// that name followed by "(".
TEST(ShellStandIns, ProgramLinksCamlinkThroughItsHeader) {
  const QStringList dynamic = Lines("readelf", {"-d", QZ_SCOPEVIEW_PROGRAM});
  EXPECT_EQ(dynamic.filter("(NEEDED)").filter("[libcamlink.so").size(), 1) << dynamic.join(QChar(10)).toStdString();
  QStringList exported;
  // nm prints address, type and name on each line; the last space-separated field is the symbol
  // name.
  for (const QString& line : Lines("nm", {"-D", "--defined-only", QZ_CAMLINK_LIBRARY}))
    exported << line.section(' ', -1);
  QStringList header_names;
  QFile header(QZ_CAMLINK_HEADER);
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(header.readAll());
  for (const QString& line : Lines("nm", {"-D", "--undefined-only", QZ_SCOPEVIEW_PROGRAM})) {
    // Undefined dynamic symbols can carry a version suffix after '@', which is cut off before the
    // name is compared.
    QString name = line.section(' ', -1).section('@', 0, 0);
    // A C++ overload of the header: its plain name.
    if (name.startsWith("_Z")) name = Demangled(name).section('(', 0, 0);
    // Symbols the library does not define are skipped, so only names the program takes from the
    // library are looked for in the header.
    if (!exported.contains(name)) continue;
    // The pattern needs a word boundary before the name and optional whitespace then '(' after it,
    // so a name that only occurs inside a longer identifier does not count.
    EXPECT_TRUE(text.contains(QRegularExpression("\\b" + name + "\\s*\\("))) << name.toStdString();
  }
}

}  // namespace
