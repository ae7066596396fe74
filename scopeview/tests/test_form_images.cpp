// The images named by the style sheets ship beside the program in res/ (the tests run in the program
// folder, where "./res/..." resolves), as valid PNG files; the form still builds without them.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "form_inspect.h"

namespace {

// Every image of the form's sheets, and those the shell names at run time.
const char* const kShipped[] = {
    "backimg2.png", "add.png", "reduce.png", "checked.png", "unchecked.png", "discheck.png", "disuncheck.png",
    "down.png", "group_hide.png", "group_show.png", "all_hide.png", "all_show.png", "dock_hide.png",
    "dock_hide_left.png", "help.png", "help_over.png", "min_size.png", "min_size_over.png", "max_size.png",
    "max_size_over.png", "close.png", "close_over.png", "block.png", "normal/checkbox.png", "over/checkbox.png",
    "click/checkbox.png", "LOGO.png", "refresh.png", "refresh2.png",
    // The shell's, the IP tool's and the about dialog's.
    "Ablock.png", "admin.png", "coll_one.png", "normal_size.png", "normal_size_over.png", "run.png", "running.png",
    "camera_open.png", "camera_close.png", "title.png", "1699.png", "backimg.png"};
constexpr int kNotInTheForm = 12;

QSet<QString> sheetUrls(QMainWindow& window) {
  static const QRegularExpression url(R"(url\(([^)]*)\))");
  QSet<QString> urls;
  for (const formtest::Sheet& sheet : formtest::allSheets(window)) {
    auto it = url.globalMatch(sheet.text);
    while (it.hasNext()) urls << it.next().captured(1).trimmed();
  }
  return urls;
}

// pngcheck's verdict on the files: its exit code and what it printed.
std::pair<int, QString> pngcheck(const QStringList& files) {
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start("pngcheck", QStringList{"-q"} + files);
  if (!check.waitForStarted(10000)) return {-1, "pngcheck is not on the PATH (Debian package pngcheck)"};
  if (!check.waitForFinished(30000)) {
    check.kill();
    check.waitForFinished();
    return {-1, "pngcheck did not finish"};
  }
  return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1,
          QString::fromLocal8Bit(check.readAll())};
}

TEST(FormImages, EverySheetUrlNamesAShippedPng) {
  formtest::Form form;
  const QSet<QString> urls = sheetUrls(form.window);
  ASSERT_FALSE(urls.isEmpty());
  QSet<QString> shipped;
  for (const char* name : kShipped) shipped << QString("./res/") + name;
  QStringList files;
  for (const QString& url : urls) {
    EXPECT_TRUE(url.startsWith("./res/")) << url.toStdString();
    EXPECT_TRUE(shipped.contains(url)) << url.toStdString();
    EXPECT_TRUE(QFileInfo(url).isFile()) << url.toStdString() << " in " << QDir::currentPath().toStdString();
    files << url;
  }
  // Every shipped image but the shell's and the other windows' is named by the form.
  EXPECT_EQ(urls.size(), static_cast<int>(std::size(kShipped)) - kNotInTheForm);
  const auto [code, output] = pngcheck(files);
  EXPECT_EQ(code, 0) << output.toStdString();
}

TEST(FormImages, EveryShippedImageIsAValidPng) {
  QStringList files;
  for (const char* name : kShipped) {
    const QString path = QString("./res/") + name;
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << name;
    files << path;
  }
  const auto [code, output] = pngcheck(files);
  EXPECT_EQ(code, 0) << output.toStdString();
}

// None is compiled in: the files beside the program are the only copies.
TEST(FormImages, NoImageIsAQtResource) {
  for (const char* name : kShipped) {
    EXPECT_FALSE(QFile::exists(QString(":/res/") + name)) << name;
    EXPECT_FALSE(QFile::exists(QString(":/") + name)) << name;
  }
}

TEST(FormImages, SwitchImagesAre33By18) {
  for (const char* name : {"checked.png", "unchecked.png", "discheck.png", "disuncheck.png"})
    EXPECT_EQ(QImage(QString("./res/") + name).size(), QSize(33, 18)) << name;
}

// Qt resolves the sheets' relative urls against the working directory; without res/ the window
// still builds and shows, only without its images.
TEST(FormImages, WindowBuildsAndShowsWithoutTheImages) {
  const QString previous = QDir::currentPath();
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  ASSERT_TRUE(QDir::setCurrent(empty.path()));
  {
    formtest::Form form;
    form.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    EXPECT_TRUE(form.ui.dockWidget->isVisible());
    EXPECT_TRUE(form.ui.scrollAreaWidgetContents->isVisible());
    form.window.grab();  // paints every widget, images missing
  }
  ASSERT_TRUE(QDir::setCurrent(previous));
}

}  // namespace
