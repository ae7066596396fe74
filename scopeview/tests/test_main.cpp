// One QApplication for all cases of a test program. Without a platform named in the environment the
// cases run on the offscreen platform. With QZ_TEST_TEMP_WORKDIR set the cases run in a fresh
// temporary folder, where the viewer's settings and logs go, with the program folder's "res" linked
// into it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QTemporaryDir> folder;
  const QString program_folder = QDir::currentPath();
  if (!qEnvironmentVariableIsEmpty("QZ_TEST_TEMP_WORKDIR")) {
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/scopeview-test-XXXXXX");
    if (!folder->isValid() || !QFile::link(program_folder + "/res", folder->filePath("res")) ||
        !QDir::setCurrent(folder->path())) {
      fprintf(stderr, "cannot prepare a temporary working folder\n");
      return 1;
    }
  }
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  QDir::setCurrent(program_folder);
  return result;
}
